// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/kit_icons.h"

#include "core/ui/widgets/kit_paint.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace qf::kiticons {

namespace {

using Draw = std::function<void(QPainter &)>;

// Draws on a 24 by 24 grid scaled into the requested rectangle.
class PathIconEngine final : public QIconEngine {
public:
    explicit PathIconEngine(Draw draw) : m_draw(std::move(draw)) {}

    // Mode and state are ignored, so a disabled or selected icon is drawn like a normal one.
    void paint(QPainter *p, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        // The draw functions change pen and brush freely; save and restore keep that, and the grid
        // transform, away from the caller.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(rect.topLeft());
        // Each axis scales on its own: a 48 by 24 rectangle doubles x and leaves y, so only a
        // square keeps the proportions.
        p->scale(rect.width() / 24.0, rect.height() / 24.0);
        m_draw(*p);
        p->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap starts with undefined content, and the draw function covers only part of
        // it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // Copies the function, so whatever it captured by pointer or reference is shared between the
    // clones.
    QIconEngine *clone() const override { return new PathIconEngine(m_draw); }

private:
    Draw m_draw;
};

// The QIcon takes ownership of the engine.
QIcon make(Draw d) { return QIcon(new PathIconEngine(std::move(d))); }

}  // namespace

// The function is kept and run at each paint, not once here, so anything it captures by reference
// must outlive the icon and its copies.
QIcon drawn(std::function<void(QPainter &)> draw) { return make(std::move(draw)); }

QPen strokePen(double width)
{
    // The width is in grid units and scales with the icon: 2 becomes 4 pixels in a 48 pixel icon.
    QPen pen(Qt::black, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    // Adding a polygon leaves its outline open; this joins the last point to the first.
    path.closeSubpath();
    return path;
}

void fillBlack(QPainter &p, const QPainterPath &shape)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(shape);
}

void paintCentred(QPainter &p, const QIcon &icon, const QPointF &centre, double size, const QColor &color,
                  bool mirrored)
{
    // A size of 24 around (50, 50) gives the square from (38, 38) to (62, 62).
    kitpaint::paintTintedIcon(p, icon, QRectF(centre - QPointF(size / 2, size / 2), QSizeF(size, size)), color,
                              mirrored);
}

QIcon menu()
{
    return make([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // Bars 2 high at 6, 11 and 16 span 6 to 18, which centres the group on 12.
        for (double y : {6.0, 11.0, 16.0})
            p.drawRect(QRectF(3, y, 18, 2));
    });
}

QIcon expandMore()
{
    return make([](QPainter &p) {
        p.setPen(strokePen(2.2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(7, 9.5), QPointF(12, 14.5), QPointF(17, 9.5)}));
    });
}

QIcon arrowForward()
{
    return make([](QPainter &p) {
        p.setPen(strokePen(2));
        p.drawLine(QPointF(4.5, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({QPointF(12.5, 5.5), QPointF(19, 12), QPointF(12.5, 18.5)}));
    });
}

QIcon speed()
{
    return make([](QPainter &p) {
        p.setPen(strokePen(2));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, anticlockwise from three o'clock: this is the
        // upper half circle from (21, 14) over (12, 5) to (3, 14).
        p.drawArc(QRectF(3, 5, 18, 18), 0 * 16, 180 * 16);
        p.drawLine(QPointF(3, 14), QPointF(4.2, 14));
        p.drawLine(QPointF(19.8, 14), QPointF(21, 14));
        fillBlack(p, polygon({QPointF(10.6, 15.4), QPointF(16.8, 8.6), QPointF(13.4, 16.6)}));
        // Solid because fillBlack has left a black brush and no pen; drawn before it, the hub
        // would be only a ring.
        p.drawEllipse(QPointF(12, 16), 2, 2);
    });
}

QIcon navigation()
{
    return make([](QPainter &p) {
        // The third point, at y 17, lies above the two tail tips at 20.3 and cuts the notch.
        fillBlack(p, polygon({QPointF(12, 2), QPointF(19.5, 20.3), QPointF(12, 17), QPointF(4.5, 20.3)}));
    });
}

QIcon calendar()
{
    return make([](QPainter &p) {
        p.setPen(strokePen(2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        // From outline to fill, so that the day dots come out solid.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (const QPointF c : {QPointF(8, 14), QPointF(12, 14), QPointF(16, 14), QPointF(8, 18), QPointF(12, 18)})
            p.drawEllipse(c, 1.2, 1.2);
    });
}

QIcon help()
{
    return make([](QPainter &p) {
        p.setPen(strokePen(2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath hook;
        hook.moveTo(9.2, 9.6);
        // The first curve arches up to y 7.2, the second runs down to (12, 14). With its round cap
        // the stroke ends at 15, one unit above the dot, which starts at 16.
        hook.cubicTo(9.2, 6.4, 14.8, 6.4, 14.8, 9.6);
        hook.cubicTo(14.8, 11.6, 12, 11.8, 12, 14);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(12, 17.2), 1.2, 1.2);
    });
}

QIcon mail()
{
    return make([](QPainter &p) {
        p.setPen(strokePen(2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(12, 13), QPointF(20, 7)}));
    });
}

QIcon info()
{
    return make([](QPainter &p) {
        p.setPen(strokePen(2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The round cap carries the stem up to y 10, clear of the dot, which ends at 8.8.
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(12, 7.6), 1.2, 1.2);
    });
}

}  // namespace qf::kiticons
