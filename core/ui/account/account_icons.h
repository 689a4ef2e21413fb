// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The icons of the account and team sections, on the kit's 24-unit grid.
namespace qf::accounticons {

QIcon verifiedUser();  // shield with a tick
QIcon addGroup();      // two people and a plus
QIcon logOut();        // door with an outward arrow
QIcon share();         // box with an upward arrow

}  // namespace qf::accounticons
