// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/app_card.h"

#include <QList>

#include <functional>

namespace qf {

class ExpandableSurface;

// A card that opens to show its body; onExpanded runs every time it opens. Starts collapsed.
class ExpandableInfoCard : public AppCard {
    Q_OBJECT
public:
    // Takes the widgets (Qt ownership); subtitle may be null, the body is shown when open.
    ExpandableInfoCard(QWidget *title, QWidget *subtitle, QList<QWidget *> body,
                       std::function<void()> onExpanded, QWidget *parent);

    bool isExpanded() const;
    void toggle();
    ExpandableSurface *surface() const { return m_surface; }

private:
    ExpandableSurface *m_surface = nullptr;
    std::function<void()> m_onExpanded;
};

}  // namespace qf
