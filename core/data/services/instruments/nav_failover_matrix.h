// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/nmea_source_config.h"

#include <QStringList>

namespace qf {

// Per-kind priority lists of source ids, first preferred. The device's own location never
// stands in them: the fusion always appends it last.
struct NavFailoverMatrix {
    QStringList positionOrder;
    QStringList headingOrder;
    QStringList speedOrder;

    const QStringList &order(NmeaDataKind kind) const;

    // The lists made consistent with the sources: only sources with a valid endpoint that
    // provide the kind, each once; the user's order among kept ids never changes, and a newcomer
    // goes before the first id of a less preferred transport (serial, then TCP, then UDP).
    NavFailoverMatrix ensureSources(const QList<NmeaSourceConfig> &sources) const;

    OrderedJson toJson() const;
    // Each list from a member holding a list of texts (other items dropped); anything else gives
    // an empty list.
    static NavFailoverMatrix fromJson(const OrderedJson &json);

    friend bool operator==(const NavFailoverMatrix &, const NavFailoverMatrix &) = default;
};

}  // namespace qf
