// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/sheet_icons.h"

#include "core/ui/widgets/kit_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace qf::sheeticons {

// Draws four black icons from plain shapes on a 24-unit grid. Each function builds its icon on the
// first call, keeps it in a static and returns cheap shared copies afterwards.
QIcon share()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(18, 5), 3, 3);
        p.drawEllipse(QPointF(6, 12), 3, 3);
        p.drawEllipse(QPointF(18, 19), 3, 3);
        p.setPen(QPen(Qt::black, 1.8));
        // The ends lie about 3 units from the disc centres (2.6 across, 1.5 up or down), so the
        // strokes start at the rims.
        p.drawLine(QPointF(8.6, 10.5), QPointF(15.4, 6.5));
        p.drawLine(QPointF(8.6, 13.5), QPointF(15.4, 17.5));
    });
    return icon;
}

QIcon remove()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRect(QRectF(5, 5, 14, 2));
        p.drawRect(QRectF(9, 3, 6, 2));
        // The body starts one unit below the lid and narrows from 11 units to 9.
        kiticons::fillBlack(p, kiticons::polygon({QPointF(6.5, 8), QPointF(17.5, 8), QPointF(16.5, 21), QPointF(7.5, 21)}));
    });
    return icon;
}

QIcon ruler()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        // The origin moves to the centre first, so the ruler turns about its own middle.
        p.translate(12, 12);
        p.rotate(-45);
        p.setPen(QPen(Qt::black, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(-10, -4, 20, 8));
        // Ticks at -6, 0 and 6 are long; those at -3 and 3 are short.
        for (int i = -6; i <= 6; i += 3)
            p.drawLine(QPointF(i, -4), QPointF(i, i % 2 == 0 ? 0 : -1.5));
    });
    return icon;
}

QIcon cloudOff()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.8));
        p.setBrush(Qt::NoBrush);
        QPainterPath cloud;
        cloud.moveTo(7, 18);
        // Negative sweeps run clockwise: left side, top, right side, then closeSubpath draws the
        // flat base.
        cloud.arcTo(QRectF(2, 10, 8, 8), 270, -180);
        cloud.arcTo(QRectF(6, 5, 11, 11), 160, -150);
        cloud.arcTo(QRectF(14, 10, 8, 8), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
    });
    return icon;
}

}  // namespace qf::sheeticons
