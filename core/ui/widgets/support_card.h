// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/app_card.h"

#include <QUrl>

#include <functional>

namespace qf {

// The information page's card with the privacy-policy and terms-of-use links, a short support
// message and the link that writes to the team. Its words follow the catalogue around it.
class SupportCard : public AppCard {
    Q_OBJECT
public:
    // openUrl opens the two site links; empty means the desktop's URL opener.
    SupportCard(std::function<void()> onEmailTeam, QWidget *parent,
                std::function<bool(const QUrl &)> openUrl = {});

    static QUrl privacyPolicyUrl();
    static QUrl termsOfUseUrl();
};

}  // namespace qf
