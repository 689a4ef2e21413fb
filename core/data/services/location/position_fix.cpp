// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/position_fix.h"

namespace qf {

// Gives a location access state its enumerator's name as text, and a null QString for a value the
// switch does not list.
QString toString(LocationAccess access)
{
    switch (access) {
    case LocationAccess::denied:
        return QStringLiteral("denied");
    case LocationAccess::deniedForever:
        return QStringLiteral("deniedForever");
    case LocationAccess::whileInUse:
        return QStringLiteral("whileInUse");
    case LocationAccess::always:
        return QStringLiteral("always");
    }
    return {};
}

}  // namespace qf
