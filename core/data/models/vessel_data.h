// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qf {

// What is known of one AIS vessel. Equal when the MMSIs are equal: the MMSI is the vessel's key,
// and a newer report of the same vessel stands for the same entry.
struct VesselData {
    qint64 mmsi = 0;
    std::optional<QString> name;
    double lat = 0;  // lat and lon both 0: the report carried no position
    double lon = 0;
    std::optional<double> cog;         // degrees
    std::optional<double> sog;         // knots
    std::optional<double> heading;     // true heading, whole degrees
    std::optional<int> navStatus;
    std::optional<int> shipType;
    std::optional<QString> callSign;
    std::optional<QString> destination;
    std::optional<double> draught;     // metres
    std::optional<double> length;      // metres, bow plus stern
    std::optional<double> beam;        // metres, port plus starboard
    QDateTime lastUpdated;             // when the report was decoded (held in UTC)
    std::optional<qint64> imo;
    std::optional<QDateTime> eta;      // UTC
    std::optional<double> rateOfTurn;  // degrees per minute, positive to starboard

    bool hasPosition() const { return lat != 0 || lon != 0; }

    // This stored record updated by a newer, usually partial, report of the same vessel.
    VesselData merge(const VesselData &newer) const;

    // Debug text only.
    QString toString() const;

    friend bool operator==(const VesselData &a, const VesselData &b) { return a.mmsi == b.mmsi; }
};

}  // namespace qf
