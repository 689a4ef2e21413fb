// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/faq_card.h"

#include "core/ui/widgets/app_scale.h"

namespace qf {

// Builds a question card from an entry by handing its question and answer texts to
// ExpandableInfoCard, with fonts scaled for the parent.
FaqAnswer::FaqAnswer(const FaqItem &item, QWidget *parent)
    : KitText(item.answer, AppScale::bodySecondary(ScaleContext::from(parent)), parent)
{
}

// The id is copied into the callback, so the item need not outlive the constructor.
FaqCard::FaqCard(const FaqItem &item, std::function<void(const QString &)> onOpened, QWidget *parent)
    : ExpandableInfoCard(new KitText(item.question, AppScale::cardTitle(ScaleContext::from(parent)), nullptr),
                         nullptr, {new FaqAnswer(item, parent)},
                         [onOpened = std::move(onOpened), id = item.id] {
                             if (onOpened)
                                 onOpened(id);
                         },
                         parent)
{
}

}  // namespace qf
