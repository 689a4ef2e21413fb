// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/app_card.h"

#include <QUrl>

#include <functional>

namespace qf {

// The information page's card with the privacy-policy and terms-of-use links, a short support
// message and the link that writes to the team.
class SupportCard : public AppCard {
    Q_OBJECT
public:
    SupportCard(std::function<void()> onEmailTeam, QWidget *parent);

    static QUrl privacyPolicyUrl();
    static QUrl termsOfUseUrl();
};

}  // namespace qf
