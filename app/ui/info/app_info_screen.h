// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"
#include "core/ui/info/app_info_screen.h"

namespace qf::desktop {

// The App Info tab: the shared screen with this application's questions and its support e-mail.
class QF_APP_EXPORT AppInfoScreen : public qf::AppInfoScreen {
    Q_OBJECT
public:
    static constexpr const char *kSupportSubject = "Quillfin Helmdeck";

    struct Deps {
        SupportEmailDeps email = platformSupportEmailDeps();
        AppVersionLookup loadVersion;                // empty: the build's version
        std::function<bool(const QUrl &)> openUrl;   // empty: the desktop's URL opener
    };

    explicit AppInfoScreen(QWidget *parent);
    AppInfoScreen(QWidget *parent, Deps deps);
};

}  // namespace qf::desktop
