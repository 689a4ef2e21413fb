// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/kit_line.h"

#include <QWidget>

namespace qf {

// Fills a plain widget through its Window palette colour; a height or width of 0 or more is fixed,
// a negative one stays with the layout.
QWidget *makeKitLine(QWidget *parent, const QColor &colour, int height, int width)
{
    auto *line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, colour);
    line->setPalette(pal);
    if (height >= 0)
        line->setFixedHeight(height);
    if (width >= 0)
        line->setFixedWidth(width);
    return line;
}

}  // namespace qf
