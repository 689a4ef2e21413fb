// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

class QWidget;

namespace qf {

// A plain filled bar: a divider (one dimension fixed, the other following the layout) or, with
// both given, a fixed block such as an accent mark.
QWidget *makeKitLine(QWidget *parent, const QColor &colour, int height, int width = -1);

}  // namespace qf
