// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/expandable_info_card.h"
#include "core/ui/widgets/kit_text.h"

#include <QString>

#include <functional>

namespace qf {

// One FAQ entry; `id` is the key reported when the entry is opened.
struct FaqItem {
    QString id;
    QString question;
    QString answer;

    bool operator==(const FaqItem &) const = default;
};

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
