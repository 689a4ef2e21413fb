// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/account/account_icons.h"

#include "core/ui/widgets/kit_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace qf::accounticons {

// Draws four outline icons as vector strokes. Each function hands kiticons::drawn a painting
// lambda that captures nothing, takes its pen from strokePen(2) and clears the brush so that
// closed shapes stay unfilled.
QIcon verifiedUser()
{
    return kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2));
        p.setBrush(Qt::NoBrush);
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(20, 5.5);
        // The two curves mirror each other about x = 12: an x on one side is 24 - x on the other,
        // as 17 becomes 7 and 20 becomes 4. Change both sides together.
        shield.cubicTo(20, 13, 17, 18.5, 12, 21.5);
        shield.cubicTo(7, 18.5, 4, 13, 4, 5.5);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
    });
}

QIcon addGroup()
{
    return kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(9, 8), 3.2, 3.2);
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock, so 180 * 16
        // draws the upper half: shoulders from (15, 19) over (9, 14) to (3, 19).
        p.drawArc(QRectF(3, 14, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(15.5, 9), 2.4, 2.4);
        p.drawLine(QPointF(19.5, 15), QPointF(19.5, 21));
        p.drawLine(QPointF(16.5, 18), QPointF(22.5, 18));
    });
}

QIcon logOut()
{
    return kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(5, 4), QPointF(5, 20), QPointF(13, 20)}));
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(16.5, 8.5), QPointF(20, 12), QPointF(16.5, 15.5)}));
    });
}

QIcon share()
{
    return kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(8, 10), QPointF(5, 10), QPointF(5, 21), QPointF(19, 21), QPointF(19, 10),
                                  QPointF(16, 10)}));
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(8.5, 6.5), QPointF(12, 3), QPointF(15.5, 6.5)}));
    });
}

}  // namespace qf::accounticons
