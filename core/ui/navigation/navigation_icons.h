// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The drawer's tab icons, outlined for an entry that is not shown and filled for the shown one.
namespace qf::navicons {

QIcon chart(bool filled);      // a compass
QIcon fishGuide(bool filled);  // an open book
QIcon appInfo(bool filled);    // "i" in a circle
QIcon settings(bool filled);   // a gear

}  // namespace qf::navicons
