// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/navigation/navigation_drawer.h"

#include "core/l10n/app_localizations.h"
#include "core/ui/navigation/navigation_icons.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/sidebar_nav_item.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace qf {

namespace {

// Slides a panel with one entry per tab in from the left, over a scrim that darkens along with it.
// m_progress is the one value behind both: a single animation drives it between 0 and 1, place()
// turns it into the panel's position and paintEvent() into the scrim's opacity. open() and close()
// set m_open before they start the animation, and the finished handler reads it to decide whether
// to hide. A change of texts or of the selected index rebuilds the entries, and a tap goes to the
// callback before the drawer closes.
class DrawerPanel final : public QWidget {
public:
    explicit DrawerPanel(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("navigationDrawerPanel"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = AppScale::of(this, 20);
        const QRectF box = rect();
        // Rounded on the right-hand corners only, whatever the text direction.
        QPainterPath path;
        path.moveTo(box.topLeft());
        path.lineTo(box.right() - r, box.top());
        // Qt counts angles counter-clockwise from three o'clock, so 90 with a sweep of -90 runs
        // clockwise from the top of the corner circle to its right side. The lower arc goes on
        // from 0 to the bottom.
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(box.right(), box.bottom() - r);
        path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(box.bottomLeft());
        path.closeSubpath();
        p.fillPath(path, palette::color(palette::kPageBackground));
    }
};

// Uses the same index order as tabTitle(); an index other than 0 to 2 falls through to the
// settings icon.
QIcon tabIcon(int index, bool filled)
{
    switch (index) {
    case 0: return navicons::chart(filled);
    case 1: return navicons::fishGuide(filled);
    case 2: return navicons::appInfo(filled);
    default: return navicons::settings(filled);
    }
}

}  // namespace

NavigationDrawer::NavigationDrawer(QWidget *parent, std::function<void(int)> onSelect)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_panel(new DrawerPanel(this)),
      m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("navigationDrawer"));
    setAttribute(Qt::WA_TranslucentBackground);
    // rebuildItems() casts m_panel->layout() without a check, so the layout has to exist before
    // the first rebuild.
    new QVBoxLayout(m_panel);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        place();
        update();
    });
    // The signal comes at the end of an opening slide too, hence the test of m_open.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });
    followKitTexts(this, [this](const AppLocalizations &) { rebuildItems(); });
    hide();
}

QString NavigationDrawer::tabTitle(const AppLocalizations &texts, int index)
{
    switch (index) {
    case 0: return texts.navChart();
    case 1: return texts.navFishGuide();
    case 2: return texts.navAppInfo();
    default: return texts.navSettings();
    }
}

void NavigationDrawer::open()
{
    if (m_open)
        return;
    m_open = true;
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    m_slide->stop();
    // Starting from m_progress instead of 0 lets a drawer reopened while closing turn round where
    // it is: at 0.4 it runs from 0.4 to 1, still over the full kSlideMs.
    m_slide->setStartValue(m_progress);
    m_slide->setEndValue(1.0);
    m_slide->start();
}

void NavigationDrawer::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_slide->stop();
    m_slide->setStartValue(m_progress);
    m_slide->setEndValue(0.0);
    m_slide->start();
}

void NavigationDrawer::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    rebuildItems();
}

// m_selected is not changed here; the highlight moves when the owner calls setSelectedIndex(). A
// tap on the shown tab just closes the drawer.
void NavigationDrawer::onTap(int index)
{
    if (index != m_selected && m_onSelect)
        m_onSelect(index);
    close();
}

void NavigationDrawer::rebuildItems()
{
    qDeleteAll(m_items);
    m_items.clear();
    auto *column = static_cast<QVBoxLayout *>(m_panel->layout());
    // Deleting a widget also removes its layout item, so what is left here is the stretch of the
    // previous build. Without this loop the stretches would pile up.
    while (QLayoutItem *item = column->takeAt(0))
        delete item;
    const AppLocalizations &texts = kitTexts(this);
    const ScaleContext ctx = ScaleContext::from(this);
    const double side = AppScale::navIconGap(ctx);
    column->setContentsMargins(QMarginsF(side, ctx.safeArea.top() + AppScale::of(ctx, 10), side,
                                         ctx.safeArea.bottom() + AppScale::of(ctx, 8))
                                   .toMargins());
    column->setSpacing(int(AppScale::navItemGap(ctx)));
    for (int i = 0; i < 4; ++i) {
        SidebarNavItem::Params params;
        params.title = tabTitle(texts, i);
        params.icon = tabIcon(i, i == m_selected);
        params.selected = i == m_selected;
        params.onTap = [this, i] { onTap(i); };
        auto *item = new SidebarNavItem(std::move(params), m_panel);
        item->setObjectName(QStringLiteral("navItem%1").arg(i));
        column->addWidget(item);
        m_items.append(item);
    }
    column->addStretch();
    place();
}

void NavigationDrawer::place()
{
    // With a width of 300 and a progress of 0.25, x is -300 + 75 = -225, so the rightmost 75
    // pixels show.
    const double width = AppScale::navDrawerWidth(ScaleContext::from(this));
    const int x = int(std::round(-width + m_progress * width));
    m_panel->setGeometry(x, 0, int(std::round(width)), height());
}

void NavigationDrawer::resizeEvent(QResizeEvent *) { place(); }

void NavigationDrawer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor scrim = QColor::fromRgba(kScrim);
    // The scrim's own alpha is 0x8A, about 0.54; halfway through the slide it is painted at about
    // 0.27.
    scrim.setAlphaF(scrim.alphaF() * m_progress);
    p.fillRect(rect(), scrim);
}

void NavigationDrawer::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
    // Accepted in both cases, so that a press does not go on to the page under the drawer.
    event->accept();
}

}  // namespace qf
