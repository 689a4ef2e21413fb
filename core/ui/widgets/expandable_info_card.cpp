// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/expandable_info_card.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/expand_chevron.h"
#include "core/ui/widgets/expandable_surface.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qf {

// Fills an ExpandableSurface with a title row and a column of body widgets, and owns the toggling
// that the surface leaves to its user. A tap on the header comes back through onToggle to
// toggle(), which flips the surface and then reports an opening.
ExpandableInfoCard::ExpandableInfoCard(QWidget *title, QWidget *subtitle, QList<QWidget *> body,
                                       std::function<void()> onExpanded, QWidget *parent)
    : AppCard(nullptr, parent, QMarginsF(0, 0, 0, AppScale::of(parent, 16))),
      m_onExpanded(std::move(onExpanded))
{
    const ScaleContext ctx = ScaleContext::from(parent);
    const double pad = AppScale::of(ctx, 16);
    // Until the body is first shown its widgets wait, hidden, under the card.
    for (QWidget *w : body) {
        // Parenting them here means the card deletes them even if it is never opened and the body
        // builder never runs.
        w->setParent(this);
        w->hide();
    }
    ExpandableSurface::Params params;
    params.onToggle = [this] { toggle(); };
    params.padding = QMarginsF(pad, pad, pad, pad);
    params.headerBuilder = [title, subtitle, pad](QWidget *p, ExpandChevron *chevron) {
        auto *row = new QWidget(p);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(int(pad / 2));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(int(pad / 4));
        texts->addWidget(title);
        if (subtitle)
            texts->addWidget(subtitle);
        // The stretch of 1 gives the texts all the spare width and keeps the chevron at the right
        // edge.
        h->addLayout(texts, 1);
        h->addWidget(chevron, 0, Qt::AlignVCenter);
        return row;
    };
    params.bodyBuilder = [body, pad](QWidget *p) {
        auto *column = new QWidget(p);
        auto *v = new QVBoxLayout(column);
        // No top margin, since the header's own bottom padding already separates the two.
        v->setContentsMargins(int(pad), 0, int(pad), int(pad));
        v->setSpacing(int(pad / 2));
        for (QWidget *w : body) {
            v->addWidget(w);  // full width: wrapped text starts at the left edge
            // The explicit hide() from the constructor survives the move to a new parent, so each
            // widget has to be shown again.
            w->show();
        }
        return column;
    };
    m_surface = new ExpandableSurface(std::move(params), this);
    layout()->addWidget(m_surface);
}

bool ExpandableInfoCard::isExpanded() const { return m_surface->isExpanded(); }

void ExpandableInfoCard::toggle()
{
    const bool opening = !m_surface->isExpanded();
    m_surface->setExpanded(opening);
    if (opening && m_onExpanded) {
        // The local copy keeps the callable alive while it runs, even if the callback destroys the
        // card. The surface is flipped before the call, so the callback already sees isExpanded()
        // as true.
        const auto onExpanded = m_onExpanded;
        onExpanded();
    }
}

}  // namespace qf
