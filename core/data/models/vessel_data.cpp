// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/vessel_data.h"

#include "core/utils/number_text.h"

namespace qf {

namespace {

// Folds a newer, partial AIS report into the stored record of a vessel, and prints a record for
// debugging. merge works on a copy and overwrites an optional field only when the report carries
// it, so a known value is not erased by a report that lacks it.
template <typename T>
void takeNewer(std::optional<T> &field, const std::optional<T> &newer)
{
    if (newer)
        field = newer;
}

}  // namespace

VesselData VesselData::merge(const VesselData &newer) const
{
    VesselData out = *this;
    // Latitude and longitude are taken as a pair, so a position never mixes two reports. A report
    // at lat 0, lon 12.5 still counts as having one.
    if (newer.hasPosition()) {
        out.lat = newer.lat;
        out.lon = newer.lon;
    }
    // Taken even when the report has no position, so this time can be later than that of the
    // position. The two times are not compared; the caller must pass the newer report as the
    // argument.
    out.lastUpdated = newer.lastUpdated;
    takeNewer(out.name, newer.name);
    takeNewer(out.cog, newer.cog);
    takeNewer(out.sog, newer.sog);
    takeNewer(out.heading, newer.heading);
    takeNewer(out.navStatus, newer.navStatus);
    takeNewer(out.shipType, newer.shipType);
    takeNewer(out.callSign, newer.callSign);
    takeNewer(out.destination, newer.destination);
    takeNewer(out.draught, newer.draught);
    takeNewer(out.length, newer.length);
    takeNewer(out.beam, newer.beam);
    takeNewer(out.imo, newer.imo);
    takeNewer(out.eta, newer.eta);
    takeNewer(out.rateOfTurn, newer.rateOfTurn);
    return out;
}

QString VesselData::toString() const
{
    const QString none = QStringLiteral("null");
    return QStringLiteral("VesselData(mmsi: ") % QString::number(mmsi) % QStringLiteral(", name: ")
        % name.value_or(none) % QStringLiteral(", pos: ") % formatNumber(lat) % QLatin1Char(',')
        % formatNumber(lon) % QStringLiteral(", sog: ") % (sog ? formatNumber(*sog) : none)
        % QStringLiteral(" kts)");
}

}  // namespace qf
