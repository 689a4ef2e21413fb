// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

#include <functional>

class QColor;
class QPainter;
class QPointF;

// Vector icons of the kit, drawn in black on a 24-unit grid; widgets tint them when painting.
namespace qf::kiticons {

// An icon drawn by draw on the same grid, for icons one screen alone uses.
QIcon drawn(std::function<void(QPainter &)> draw);

// Paints an icon size by size (logical pixels), centred on centre, in one colour.
void paintCentred(QPainter &p, const QIcon &icon, const QPointF &centre, double size, const QColor &color);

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
