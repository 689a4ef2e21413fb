// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

#include <optional>

namespace qf {

// One own-ship update decoded from one sentence. Degrees are decimal, north and east positive;
// heading is passed on as the instrument sent it (a true heading from HDT/THS, a course over
// ground from RMC/VTG), never wrapped.
struct OwnShipNavUpdate {
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<double> heading;
    std::optional<double> speedMps;
    bool hasPosition = false;  // true for RMC, GGA, GLL and GNS

    friend bool operator==(const OwnShipNavUpdate &, const OwnShipNavUpdate &) = default;
};

// Decodes GNSS, compass and log sentences into own-ship updates. Forgiving about talkers and
// missing checksums, strict about validity flags and coordinate ranges: a line is accepted whole
// or yields none. Holds no state, so one parser serves every source.
class GnssPositionParser {
public:
    std::optional<OwnShipNavUpdate> parse(QByteArrayView line) const;

    // Knots to metres per second, as the instruments' consumers expect it.
    static constexpr double kKnotsToMps = 0.514444;
};

}  // namespace qf
