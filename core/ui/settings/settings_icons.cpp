// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/settings/settings_icons.h"

#include "core/ui/widgets/kit_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace qf::settingsicons {

namespace {

// Outlined strokes on the kit's 24-unit grid; the owner tints the icon.
void outline(QPainter &p, double width = 2)
{
    p.setPen(kiticons::strokePen(width));
    // Without a brush, closed shapes stay hollow; icons with solid dots set one themselves.
    p.setBrush(Qt::NoBrush);
}

QPainterPath pin(QPointF tip, double radius)
{
    // The centre lies 2.2 radii above the tip. Qt measures angles counter-clockwise from three
    // o'clock, so the arc starts at the lower left (225) and sweeps 270 degrees clockwise over the
    // top to the lower right. arcTo() draws the left flank from the tip and closing the path draws
    // the right one.
    QPainterPath path;
    const QPointF centre(tip.x(), tip.y() - radius * 2.2);
    path.moveTo(tip);
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2), 225, -270);
    path.closeSubpath();
    return path;
}

}  // namespace

QIcon straighten()
{
    return kiticons::drawn([](QPainter &p) {
        outline(p);
        p.drawRoundedRect(QRectF(2, 8, 20, 8), 1, 1);
        // Ticks hang from the top edge at y 8 and alternate: those at 6 and 14 end at 11, those at
        // 10 and 18 at 13.
        for (double x : {6.0, 10.0, 14.0, 18.0})
            p.drawLine(QPointF(x, 8), QPointF(x, x == 10.0 || x == 18.0 ? 13 : 11));
    });
}

QIcon person()
{
    return kiticons::drawn([](QPainter &p) {
        outline(p);
        p.drawEllipse(QPointF(12, 8), 3.5, 3.5);
        QPainterPath body;
        body.moveTo(4.5, 20);
        body.cubicTo(4.5, 14.5, 19.5, 14.5, 19.5, 20);
        body.closeSubpath();
        p.drawPath(body);
    });
}

QIcon sensors()
{
    return kiticons::drawn([](QPainter &p) {
        outline(p);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(12, 12), 1.6, 1.6);
        p.setBrush(Qt::NoBrush);
        for (double r : {5.0, 9.0}) {
            const QRectF box(12 - r, 12 - r, 2 * r, 2 * r);
            // drawArc() takes sixteenths of a degree, hence the factor 16. This arc spans -45 to
            // 45 degrees on the right, the next 135 to 225 on the left.
            p.drawArc(box, -45 * 16, 90 * 16);
            p.drawArc(box, 135 * 16, 90 * 16);
        }
    });
}

QIcon timeline()
{
    return kiticons::drawn([](QPainter &p) {
        outline(p);
        const QPolygonF line({QPointF(3, 17), QPointF(9, 9), QPointF(15, 14), QPointF(21, 6)});
        p.drawPolyline(line);
        p.setBrush(Qt::black);
        // The dots reuse the points of the line, so moving a vertex moves its dot.
        for (const QPointF &pt : line)
            p.drawEllipse(pt, 1.6, 1.6);
    });
}

QIcon place()
{
    return kiticons::drawn([](QPainter &p) {
        outline(p);
        p.drawPath(pin(QPointF(12, 21), 6));
        // The dot sits at the centre of the pin's head: 21 - 6 * 2.2 = 7.8. Change it along with
        // the tip or radius above.
        p.drawEllipse(QPointF(12, 7.8), 2, 2);
    });
}

QIcon route()
{
    return kiticons::drawn([](QPainter &p) {
        outline(p);
        p.drawEllipse(QPointF(6, 18), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 6), 2.5, 2.5);
        QPainterPath path;
        // The path starts and ends on the circles' edges, at 6 + 2.5 = 8.5 and 18 - 2.5 = 15.5, so
        // no stroke crosses their hollow insides.
        path.moveTo(8.5, 18);
        path.lineTo(14, 18);
        path.cubicTo(18, 18, 18, 12, 14, 12);
        path.lineTo(10, 12);
        path.cubicTo(6, 12, 6, 6, 10, 6);
        path.lineTo(15.5, 6);
        p.drawPath(path);
    });
}

QIcon satellite()
{
    return kiticons::drawn([](QPainter &p) {
        outline(p);
        // Moving the origin to the middle of the grid before rotating lets the shapes be placed
        // around zero; in the reverse order the shift itself would be rotated and the drawing
        // would leave the centre.
        p.translate(12, 12);
        p.rotate(-45);
        p.drawRect(QRectF(-2.5, -2.5, 5, 5));
        p.drawRect(QRectF(-10, -2, 6, 4));
        p.drawRect(QRectF(4, -2, 6, 4));
        p.drawLine(QPointF(0, 2.5), QPointF(0, 6));
    });
}

QIcon share()
{
    return kiticons::drawn([](QPainter &p) {
        outline(p);
        // The box is left open at the top between x 8 and 16, where the arrow's shaft passes
        // through.
        p.drawPolyline(QPolygonF({QPointF(8, 9), QPointF(5, 9), QPointF(5, 21), QPointF(19, 21), QPointF(19, 9),
                                  QPointF(16, 9)}));
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(12, 3), QPointF(16, 7)}));
    });
}

QIcon remove()
{
    return kiticons::drawn([](QPainter &p) {
        outline(p);
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
    });
}

}  // namespace qf::settingsicons
