// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/navigation/navigation_icons.h"

#include "core/ui/widgets/kit_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace qf::navicons {

namespace {

// Outlined shapes are stroked; filled ones are filled with their details cut out.
void drawShape(QPainter &p, const QPainterPath &shape, const QPainterPath &cutout, bool filled)
{
    // Subtracting leaves the details transparent instead of painting them in a second colour, so
    // the background shows through.
    if (filled) {
        kiticons::fillBlack(p, shape.subtracted(cutout));
    } else {
        p.setPen(kiticons::strokePen(2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
        p.drawPath(cutout);
    }
}

}  // namespace

QIcon chart(bool filled)
{
    return kiticons::drawn([filled](QPainter &p) {
        QPainterPath circle;
        circle.addEllipse(QPointF(12, 12), 9.5, 9.5);
        // A slim diamond: its tips lie 4.5 from the centre (12, 12) on both axes, its side corners
        // 1.6.
        const QPainterPath needle =
            kiticons::polygon({QPointF(16.5, 7.5), QPointF(13.6, 13.6), QPointF(7.5, 16.5), QPointF(10.4, 10.4)});
        // The needle is solid in both forms, so the outlined one does not go through drawShape(),
        // which would only stroke it.
        if (filled) {
            drawShape(p, circle, needle, true);
        } else {
            p.setPen(kiticons::strokePen(2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(circle);
            kiticons::fillBlack(p, needle);
        }
    });
}

// Mirroring maps x to 24 - x: the outer edge at 2.5 lands on 21.5 and the spine at 12 stays in
// place.
QIcon fishGuide(bool filled)
{
    return kiticons::drawn([filled](QPainter &p) {
        QPainterPath left;
        left.moveTo(12, 6.5);
        left.cubicTo(9.5, 4.8, 5.5, 4.6, 2.5, 5.5);
        left.lineTo(2.5, 19);
        left.cubicTo(5.5, 18.2, 9.5, 18.4, 12, 20);
        left.closeSubpath();
        // The right page is the left one mirrored about the spine.
        const QPainterPath right = QTransform(-1, 0, 0, 1, 24, 0).map(left);
        if (filled) {
            kiticons::fillBlack(p, left);
            // No pen or brush is set between the pages, so this one is drawn with the state
            // fillBlack() left on the painter.
            p.drawPath(right);
            // The filled pages share the edge at x = 12 and would merge into one shape without
            // this line.
            p.setPen(QPen(Qt::white, 1.2));
            p.drawLine(QPointF(12, 7), QPointF(12, 19.5));
        } else {
            p.setPen(kiticons::strokePen(1.8));
            p.setBrush(Qt::NoBrush);
            p.drawPath(left);
            p.drawPath(right);
        }
    });
}

QIcon appInfo(bool filled)
{
    if (!filled)
        return kiticons::info();
    return kiticons::drawn([](QPainter &p) {
        QPainterPath circle;
        circle.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath mark;
        // The stem runs from 10.9 to 13.1, centred on 12, and a radius of half its width rounds
        // the ends. The dot ends at 8.9, clear of the stem's top at 10.5.
        mark.addRoundedRect(QRectF(10.9, 10.5, 2.2, 6.5), 1.1, 1.1);
        mark.addEllipse(QPointF(12, 7.6), 1.3, 1.3);
        drawShape(p, circle, mark, true);
    });
}

QIcon settings(bool filled)
{
    return kiticons::drawn([filled](QPainter &p) {
        QPainterPath gear;
        const int teeth = 8;
        // Sixteen steps of 22.5 degrees: even ones are teeth at radius 10, odd ones gaps at 7.6.
        // Step 0 spans -11.25 to 11.25 degrees and step 1 starts at that same angle, so the line
        // between them is a straight radial flank.
        for (int i = 0; i < teeth * 2; ++i) {
            const double a0 = (i - 0.5) * M_PI / teeth;
            const double a1 = (i + 0.5) * M_PI / teeth;
            const double r = (i % 2 == 0) ? 10 : 7.6;
            const QPointF from(12 + r * std::cos(a0), 12 + r * std::sin(a0));
            const QPointF to(12 + r * std::cos(a1), 12 + r * std::sin(a1));
            if (i == 0)
                gear.moveTo(from);
            else
                gear.lineTo(from);
            gear.lineTo(to);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(12, 12), 3.2, 3.2);
        drawShape(p, gear, hole, filled);
    });
}

}  // namespace qf::navicons
