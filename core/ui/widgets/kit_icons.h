// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPainterPath>
#include <QPen>

#include <functional>
#include <initializer_list>

class QColor;
class QPainter;

// Vector icons of the kit, drawn in black on a 24-unit grid; widgets tint them when painting.
namespace qf::kiticons {

// An icon drawn by draw on the same grid, for icons one screen alone uses.
QIcon drawn(std::function<void(QPainter &)> draw);

// The black line of the grid's icons, with round caps and joins.
QPen strokePen(double width);
// A closed outline through points.
QPainterPath polygon(std::initializer_list<QPointF> points);
// Fills shape in black without an outline, and leaves the painter so.
void fillBlack(QPainter &p, const QPainterPath &shape);

// Paints an icon size by size (logical pixels), centred on centre, in one colour.
void paintCentred(QPainter &p, const QIcon &icon, const QPointF &centre, double size, const QColor &color,
                  bool mirrored = false);

QIcon menu();
QIcon expandMore();    // downward chevron, rounded
QIcon arrowForward();
QIcon speed();         // speedometer
QIcon navigation();    // navigation arrow
QIcon calendar();
QIcon help();          // question mark in a circle
QIcon mail();          // envelope
QIcon info();          // "i" in a circle

}  // namespace qf::kiticons
