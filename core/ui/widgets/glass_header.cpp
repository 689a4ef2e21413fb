// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/glass_header.h"

#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"

#include <QEvent>
#include <QMetaObject>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace qf {

// Shows a blurred copy of the part of the backdrop that lies under the strip, with a fading
// page-colour gradient on top. Event filters on the parent and the backdrop notice resizes and
// repaints and schedule a refresh, which captures, compares, blurs and then repaints. Painting
// itself uses only the stored image.
GlassHeader::GlassHeader(double height, QWidget *parent) : QWidget(parent), m_height(height)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The strip only looks: presses go to the page beneath (the menu button sits above it).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent)
        parent->installEventFilter(this);
    place();
}

void GlassHeader::setHeaderHeight(double height)
{
    m_height = height;
    place();
}

void GlassHeader::setBackdrop(QWidget *backdrop)
{
    if (m_backdrop)
        m_backdrop->removeEventFilter(this);
    m_backdrop = backdrop;
    if (backdrop)
        backdrop->installEventFilter(this);
    scheduleRefresh();
}

void GlassHeader::place()
{
    if (QWidget *p = parentWidget())
        setGeometry(0, 0, p->width(), int(std::ceil(m_height)));
    scheduleRefresh();
}

bool GlassHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // Rendering the backdrop sends it paint events too; without the m_rendering check each capture
    // would schedule the next one.
    if (watched == m_backdrop && !m_rendering) {
        const QEvent::Type t = event->type();
        if (t == QEvent::Paint || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide)
            scheduleRefresh();
    }
    return QWidget::eventFilter(watched, event);
}

void GlassHeader::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // Queued, so the capture runs after the current event and not inside the backdrop's own
    // painting. Requests made until then share the one refresh.
    QMetaObject::invokeMethod(this, &GlassHeader::refresh, Qt::QueuedConnection);
}

// Returns the covered part of the backdrop, or a null image if there is nothing to show, in which
// case offset is left untouched. If the backdrop starts 20 below the strip's top, origin.y is -20,
// the region starts at 0 and the offset becomes 20.
QImage GlassHeader::renderBackdrop(QPoint *offset)
{
    if (!m_backdrop || !m_backdrop->isVisible() || !isVisible())
        return {};
    const QPoint origin = m_backdrop->mapFrom(window(), mapTo(window(), QPoint(0, 0)));
    const QRect region = QRect(origin, size()).intersected(m_backdrop->rect());
    if (region.isEmpty())
        return {};
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels: a 300 by 40 region at a ratio of 2 needs 600 by 80.
    QImage img((QSizeF(region.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // DrawChildren leaves out the backdrop's own background, so the page colour fills the gaps
    // between its children.
    img.fill(palette::color(palette::kPageBackground));
    m_rendering = true;
    m_backdrop->render(&img, QPoint(0, 0), QRegion(region), QWidget::DrawChildren);
    m_rendering = false;
    *offset = region.topLeft() - origin;
    return img;
}

void GlassHeader::refresh()
{
    m_refreshPending = false;
    QPoint offset;
    const QImage source = renderBackdrop(&offset);
    // An unchanged capture ends here. The strip is translucent, so its repaint can repaint the
    // backdrop and schedule another refresh; this check stops that cycle.
    if (source == m_source && offset == m_blurredOffset)
        return;
    m_source = source;
    m_blurredOffset = offset;
    m_blurred = source;
    // The blur works on device pixels, so sigma grows with the ratio to look equally soft on every
    // screen.
    if (!m_blurred.isNull())
        kitpaint::blurImage(m_blurred, kBlurSigma * m_blurred.devicePixelRatio());
    update();
}

void GlassHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_blurred.isNull())
        p.drawImage(m_blurredOffset, m_blurred);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, palette::withAlpha(palette::kPageBackground, 200));
    g.setColorAt(0.6, palette::withAlpha(palette::kPageBackground, 150));
    g.setColorAt(1, palette::withAlpha(palette::kPageBackground, 0));
    p.fillRect(rect(), g);
}

}  // namespace qf
