// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/progress_ring.h"

#include <QPainter>

#include <cmath>

namespace qf {

// Draws a three-quarter arc that turns once a second while the widget is shown. showEvent() and
// hideEvent() start and stop m_turn; its value changes only request repaints, and paintEvent()
// reads the angle back from it.
ProgressRing::ProgressRing(double diameter, double stroke, const QColor &color, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(1000);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize ProgressRing::sizeHint() const
{
    const int side = int(std::ceil(m_diameter));
    return {side, side};
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The pen straddles its path, so half the stroke is kept free inside the edge.
    const double inset = m_stroke / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles anticlockwise in sixteenths of a degree, so the minus turns the arc
    // clockwise: 90 becomes -1440.
    const double start = -m_turn.currentValue().toDouble();
    p.drawArc(box, int(start * 16), 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *) { m_turn.start(); }
void ProgressRing::hideEvent(QHideEvent *) { m_turn.stop(); }

}  // namespace qf
