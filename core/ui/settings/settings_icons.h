// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The settings screen's section and action icons, drawn through the kit's icon engine.
namespace qf::settingsicons {

QIcon straighten();  // ruler
QIcon person();      // person outline
QIcon sensors();     // radiating waves
QIcon timeline();    // polyline through dots
QIcon place();       // map pin
QIcon route();       // two pins joined by a path
QIcon satellite();
QIcon share();
QIcon remove();  // bin

}  // namespace qf::settingsicons
