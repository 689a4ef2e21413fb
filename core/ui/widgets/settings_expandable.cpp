// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/settings_expandable.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/expand_chevron.h"
#include "core/ui/widgets/expandable_surface.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_rows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

// Builds two pieces of a settings card: a section that folds its child away, and a one-line row
// with a status dot. SettingsExpandable hands header, divider and body builders to an
// ExpandableSurface, which alone holds the open state that toggle() flips and isExpanded() reads.
// SettingsIdentityRow lays out its parts once in its constructor; after that only the dot changes,
// by asking the row for its colour each time it paints.
SettingsExpandable::SettingsExpandable(const QString &title, QWidget *child, QWidget *parent) : QWidget(parent)
{
    const ScaleContext ctx = ScaleContext::from(parent);
    if (child) {
        // Taken over at once, so the child has an owner even before the body is built, and hidden
        // so it does not show over the header.
        child->setParent(this);
        child->hide();
    }
    ExpandableSurface::Params p;
    p.onToggle = [this] { toggle(); };
    p.padding = AppScale::settingsCardPadding(ctx);
    // Title and scale are captured by value, so the builder does not depend on the constructor's
    // arguments still existing when it runs.
    p.headerBuilder = [title, ctx](QWidget *parent, ExpandChevron *chevron) {
        auto *row = new QWidget(parent);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        // The stretch of 1 gives the title all spare width and pushes the chevron to the far end.
        h->addWidget(new KitText(title, AppScale::settingsLabel(ctx), row, TextBlock::Mode::Elide), 1);
        h->addWidget(chevron, 0, Qt::AlignVCenter);
        return row;
    };
    p.dividerBuilder = [](QWidget *parent) { return buildSettingsDivider(parent); };
    // Moves the child from this widget into the surface. Changing the parent hides a widget, hence
    // the show() after it. Without a child the builder returns null.
    p.bodyBuilder = [child](QWidget *parent) {
        if (child) {
            child->setParent(parent);
            child->show();
        }
        return child;
    };
    m_surface = new ExpandableSurface(std::move(p), this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_surface);
}

bool SettingsExpandable::isExpanded() const { return m_surface->isExpanded(); }

void SettingsExpandable::toggle() { m_surface->setExpanded(!m_surface->isExpanded()); }

// Keeps no colour of its own, so a call to update() is enough after the row's state changes. The
// row is its parent and so outlives it.
class SettingsIdentityRow::Dot final : public QWidget {
public:
    Dot(SettingsIdentityRow *row, double size) : QWidget(row), m_row(row)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(int(std::lround(size)), int(std::lround(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_row->dotColor());
        p.drawEllipse(QRectF(rect()));
    }

private:
    SettingsIdentityRow *m_row;
};

SettingsIdentityRow::SettingsIdentityRow(const Params &params, QWidget *parent)
    : QWidget(parent), m_active(params.active)
{
    const ScaleContext ctx = ScaleContext::from(parent);
    setFixedHeight(int(std::lround(settingsRowHeight(ctx))));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    if (params.leading)
        h->addWidget(params.leading, 0, Qt::AlignVCenter);
    // Always part of the layout, even when inactive, so the text does not shift when the state
    // changes.
    m_dot = new Dot(this, AppScale::of(ctx, 8));
    h->addWidget(m_dot, 0, Qt::AlignVCenter);
    h->addSpacing(int(std::lround(AppScale::of(ctx, 8))));
    // Takes the remaining width, which keeps the trailing element at the end and elides a long
    // text.
    h->addWidget(new KitText(params.text, AppScale::settingsIdentity(ctx, params.emphasised), this,
                             TextBlock::Mode::Elide),
                 1);
    if (params.trailing)
        h->addWidget(params.trailing, 0, Qt::AlignVCenter);
}

// Repaints just the dot, as nothing else in the row depends on the state.
void SettingsIdentityRow::setActive(bool active)
{
    m_active = active;
    m_dot->update();
}

// Inactive gives a transparent colour, so the dot still paints but leaves no mark.
QColor SettingsIdentityRow::dotColor() const
{
    return m_active ? palette::color(palette::kActiveGreen) : QColor(Qt::transparent);
}

}  // namespace qf
