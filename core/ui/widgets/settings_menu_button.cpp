// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/settings_menu_button.h"

#include "core/ui/widgets/app_card.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/settings_button.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace qf {

// Joins a chevron button to a popup list of options. openMenu() creates a new popup each time, and
// the popup reports back through chosen or closed; either one clears m_open and refreshes the
// button. A choice is only passed to onSelected: label and marked entry stay as they are until
// setLabel() and setInitialIndex() are called. The inner SettingsButton holds no state of its own
// that matters, because refreshButton() rebuilds its params from this widget.
SettingsMenuButton::SettingsMenuButton(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_button = new SettingsButton({.label = m_params.label, .showChevron = true}, this);
    l->addWidget(m_button);
    refreshButton();
}

// Cuts the popup's signals first, so deleting it cannot call back into this object while it is
// being destroyed. The popup is a child of m_button and would otherwise go only later, in the base
// destructor.
SettingsMenuButton::~SettingsMenuButton()
{
    if (m_popup) {
        m_popup->disconnect(this);
        delete m_popup;
    }
}

// Must follow each change to label, busy, enabled or m_open. onPressed stays unset, so the inner
// button reacts to no tap itself and opening goes through openMenu().
void SettingsMenuButton::refreshButton()
{
    SettingsButton::Params bp;
    bp.label = m_params.label;
    bp.showChevron = true;
    bp.chevronExpanded = m_open;
    bp.isDisabled = !canOpen();
    m_button->setParams(std::move(bp));
    setCursor(canOpen() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsMenuButton::setLabel(const QString &label)
{
    if (label == m_params.label)
        return;
    m_params.label = label;
    refreshButton();
    // Measure again once the new label has been laid out.
    QTimer::singleShot(0, this, &SettingsMenuButton::measure);
}

// Affects the button only; a menu that is already open stays open.
void SettingsMenuButton::setBusy(bool busy)
{
    m_params.busy = busy;
    refreshButton();
}

void SettingsMenuButton::setEnabledState(bool enabled)
{
    m_params.enabled = enabled;
    refreshButton();
}

// Read when the menu opens, so a popup already on screen keeps its mark.
void SettingsMenuButton::setInitialIndex(std::optional<int> index) { m_params.initialIndex = index; }

void SettingsMenuButton::showEvent(QShowEvent *)
{
    // Waits for the next pass of the event loop, when the layout has given the button its width.
    QTimer::singleShot(0, this, &SettingsMenuButton::measure);
}

// A hidden button may not be laid out yet, so its width is not recorded.
void SettingsMenuButton::measure()
{
    if (!isVisible())
        return;
    const int w = m_button->width();
    if (w != m_measuredWidth)
        m_measuredWidth = w;
}

// Returns false when opening is not allowed or a menu is already open, so there is at most one
// popup at a time.
bool SettingsMenuButton::openMenu()
{
    if (!canOpen() || m_open)
        return false;
    m_open = true;
    refreshButton();
    measure();
    // Makes the popup at least as wide as the button, also when measure() skipped and
    // m_measuredWidth is out of date.
    const int minWidth = std::max(m_measuredWidth, m_button->width());
    auto *popup = new SettingsMenuPopup(m_params.options, m_params.initialIndex, minWidth, m_button);
    m_popup = popup;
    connect(popup, &SettingsMenuPopup::chosen, this, &SettingsMenuButton::onPopupChosen);
    connect(popup, &SettingsMenuPopup::closed, this, &SettingsMenuButton::onPopupClosed);
    popup->show();
    return true;
}

// The state is reset before the handler runs, so the handler may open the menu again. It is called
// from a local copy, which stays alive even if the handler destroys this button.
void SettingsMenuButton::onPopupChosen(int index)
{
    m_open = false;
    refreshButton();
    if (m_params.onSelected) {
        const auto onSelected = m_params.onSelected;
        onSelected(index);
    }
}

void SettingsMenuButton::onPopupClosed()
{
    m_open = false;
    refreshButton();
}

// Accepted so that the press stops here and does not pass on to the parent.
void SettingsMenuButton::mousePressEvent(QMouseEvent *e) { e->accept(); }

void SettingsMenuButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go outside the button cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        openMenu();
}

SettingsMenuPopup::SettingsMenuPopup(const QStringList &options, std::optional<int> current, int minWidth,
                                     QWidget *anchor)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), m_options(options), m_current(current)
{
    // close() also deletes the popup, through the event loop and not at once.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    const ScaleContext ctx = ScaleContext::from(anchor);
    m_entryHeight = int(std::lround(AppScale::of(ctx, 36)));
    TextStyle s;
    s.fontSize = AppScale::of(ctx, 14);
    s.weight = 600;
    double widest = 0;
    for (const QString &o : options)
        widest = std::max(widest, TextBlock::measure(o, s, 1e6, TextBlock::Mode::Elide).width());
    const int pad = int(std::lround(AppScale::of(ctx, 16)));
    // With a minimum of 120, a widest option of 130.4 and padding 16, the width is max(120, 131 +
    // 32) = 163.
    const int w = std::max(minWidth, int(std::ceil(widest)) + 2 * pad);
    const int vpad = int(std::lround(AppScale::of(ctx, 6)));
    resize(w, int(options.size()) * m_entryHeight + 2 * vpad);
    // Just under the button, kept on the screen.
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen *screen = anchor->screen()) {
        const QRect avail = screen->availableGeometry();
        // On a screen from 0 to 1919 a popup 163 wide starts at 1756 at most. The inner max keeps
        // the upper limit from falling below the lower one, which std::clamp does not allow; a
        // popup wider than the screen starts at its left edge.
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - w)));
    }
    move(at);
}

// Gets the vertical padding back from the height: three entries of 36 in 120 leave 12, so 6 above,
// and entry 1 starts at y = 42.
QRect SettingsMenuPopup::entryRect(int index) const
{
    const int vpad = (height() - int(m_options.size()) * m_entryHeight) / 2;
    return {0, vpad + index * m_entryHeight, width(), m_entryHeight};
}

// Gives -1 for a point in the padding above or below the entries.
int SettingsMenuPopup::indexAt(QPoint p) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (entryRect(i).contains(p))
            return i;
    return -1;
}

void SettingsMenuPopup::paintEvent(QPaintEvent *)
{
    // Scaled from the anchor, as in the constructor, so the text fits the size computed there.
    const ScaleContext ctx = ScaleContext::from(parentWidget());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = AppScale::of(ctx, 12);
    AppCard::paintSurface(p, QRectF(rect()), radius, AppScale::of(ctx, 4), AppScale::of(ctx, 10));
    TextStyle s;
    s.fontSize = AppScale::of(ctx, 14);
    s.weight = 600;
    for (int i = 0; i < m_options.size(); ++i) {
        const QRectF r = entryRect(i);
        const bool current = m_current && *m_current == i;
        if (current || i == m_hover) {
            p.setPen(Qt::NoPen);
            // The current entry keeps its brand tint even under the pointer.
            p.setBrush(current ? palette::withAlpha(palette::kBrand, 26) : QColor(0, 0, 0, 12));
            p.drawRect(r);
        }
        const QColor ink = palette::color(current ? palette::kBrand : palette::kInk);
        TextBlock::paint(p, r, m_options[i], s.withColor(ink), Qt::AlignCenter, TextBlock::Mode::Elide);
    }
}

void SettingsMenuPopup::mouseMoveEvent(QMouseEvent *e)
{
    const int i = indexAt(e->position().toPoint());
    // Repaints only when the entry changes, not on each mouse move.
    if (i != m_hover) {
        m_hover = i;
        update();
    }
}

void SettingsMenuPopup::mouseReleaseEvent(QMouseEvent *e)
{
    const int i = indexAt(e->position().toPoint());
    // A release on the padding chooses nothing and leaves the menu open.
    if (e->button() == Qt::LeftButton && i >= 0)
        choose(i);
}

void SettingsMenuPopup::keyPressEvent(QKeyEvent *e)
{
    const int n = int(m_options.size());
    switch (e->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (n > 0) {
            // Keys move the same highlight as the mouse, starting from the current option if none
            // is set. Adding n before the modulo wraps both ways: with three entries, Down from 2
            // gives 6 % 3 = 0 and Up from 0 gives 2 % 3 = 2.
            const int from = m_hover >= 0 ? m_hover : m_current.value_or(-1);
            m_hover = ((e->key() == Qt::Key_Down ? from + 1 : from - 1) + n) % n;
            update();
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter needs a highlighted entry; the current option alone is not enough.
        if (m_hover >= 0)
            choose(m_hover);
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}

void SettingsMenuPopup::choose(int index)
{
    // Ignores a second choice, or one made after the popup has closed.
    if (m_done)
        return;
    // Set before close(), which hides the popup and runs hideEvent() at once; otherwise closed
    // would be sent as well as chosen.
    m_done = true;
    close();  // deleted later, so the handler below may still run with us around
    Q_EMIT chosen(index);
}

// Reports each way of closing without a choice, such as Escape or a click outside.
void SettingsMenuPopup::hideEvent(QHideEvent *)
{
    if (!m_done) {
        m_done = true;
        Q_EMIT closed();
    }
}

}  // namespace qf
