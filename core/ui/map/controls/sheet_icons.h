// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// Icons of the chart's sheets and bars, on the kit's 24-unit grid.
namespace qf::sheeticons {

QIcon share();
QIcon remove();    // waste bin
QIcon ruler();
QIcon cloudOff();  // a crossed-out cloud

}  // namespace qf::sheeticons
