// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/info/app_info_screen.h"

#include "core/data/content/faq_data.h"

namespace qf::desktop {

namespace {

// Turns this application's dependencies into the parameters of the shared info screen, as a free
// function because the base constructor needs them before the derived object exists.
qf::AppInfoScreen::Params params(AppInfoScreen::Deps deps)
{
    qf::AppInfoScreen::Params p;
    p.faqBuilder = [](const AppLocalizations &texts) { return getFaqData(texts); };
    // The lambda owns the e-mail dependencies, so the button works after deps is gone and can be
    // pressed repeatedly.
    p.onEmailTeam = [email = std::move(deps.email)] {
        // Started and left: the launch logs its own failures.
        auto launch = launchSupportEmail(QString::fromLatin1(AppInfoScreen::kSupportSubject), email);
        Q_UNUSED(launch);
    };
    p.loadVersion = std::move(deps.loadVersion);
    p.openUrl = std::move(deps.openUrl);
    return p;
}

}  // namespace

AppInfoScreen::AppInfoScreen(QWidget *parent) : AppInfoScreen(parent, Deps{}) {}

AppInfoScreen::AppInfoScreen(QWidget *parent, Deps deps) : qf::AppInfoScreen(params(std::move(deps)), parent) {}

}  // namespace qf::desktop
