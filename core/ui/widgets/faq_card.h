// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/faq_item.h"
#include "core/ui/widgets/expandable_info_card.h"
#include "core/ui/widgets/kit_text.h"

#include <functional>

namespace qf {

// The answer text of an entry.
class FaqAnswer : public KitText {
    Q_OBJECT
public:
    FaqAnswer(const FaqItem &item, QWidget *parent);
};

// An expandable card with the question; opening it reports the entry's id through onOpened
// (the page passes the telemetry call).
class FaqCard : public ExpandableInfoCard {
    Q_OBJECT
public:
    FaqCard(const FaqItem &item, std::function<void(const QString &faqId)> onOpened, QWidget *parent);
};

}  // namespace qf
