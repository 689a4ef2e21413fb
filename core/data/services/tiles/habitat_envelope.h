// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace qf {

struct FishBaseData;

// Fields of a HabitatEnvelope to replace in copyWith; aggregationSaturation is not editable.
struct HabitatEdit {
    std::optional<double> sstTypicalMinC;
    std::optional<double> sstIdealMinC;
    std::optional<double> sstIdealMaxC;
    std::optional<double> sstTypicalMaxC;
    std::optional<double> chlTypicalMinMgPerM3;
    std::optional<double> chlIdealMinMgPerM3;
    std::optional<double> chlIdealMaxMgPerM3;
    std::optional<double> chlTypicalMaxMgPerM3;
    std::optional<double> bottomDepthMinM;
    std::optional<double> aggregationFloor;
    std::optional<double> structureFloor;
};

// One species' habitat window. Its text form, the habitat query format, is the twelve
// "key=value" pairs of toQueryParams joined with "&"; it travels in productivity tile URLs and
// is stored per species.
struct HabitatEnvelope {
    double sstTypicalMinC = 0;        // °C, "sstTypMin"
    double sstIdealMinC = 0;          // °C, "sstIdealMin"
    double sstIdealMaxC = 0;          // °C, "sstIdealMax"
    double sstTypicalMaxC = 0;        // °C, "sstTypMax"
    double chlTypicalMinMgPerM3 = 0;  // mg/m³, "chlTypMin"
    double chlIdealMinMgPerM3 = 0;    // mg/m³, "chlIdealMin"
    double chlIdealMaxMgPerM3 = 0;    // mg/m³, "chlIdealMax"
    double chlTypicalMaxMgPerM3 = 0;  // mg/m³, "chlTypMax"
    double bottomDepthMinM = 0;       // m, positive down, "depthMin"
    double aggregationFloor = 0.6;    // 0..1, "aggFloor"
    double aggregationSaturation = 0.7;  // index, "aggSat"
    double structureFloor = 0.8;      // 0..1, "structFloor"

    static HabitatEnvelope fromFish(const FishBaseData &row);
    // Each of the twelve keys read as a real; a missing or unreadable value keeps the default's
    // field. Other keys are ignored.
    static HabitatEnvelope fromQuery(const QHash<QString, QString> &params,
                                     const HabitatEnvelope &defaults);

    QStringList toQueryParams() const;
    QString cacheKey() const;  // toQueryParams joined with "&"
    HabitatEnvelope copyWith(const HabitatEdit &edit) const;
    // Every field within 0.001 (strictly); NaN anywhere gives false.
    bool nearlyEquals(const HabitatEnvelope &other) const;

    bool operator==(const HabitatEnvelope &) const = default;
};

// Splits a stored habitat text at every "&" and each part at its first "="; parts without "="
// or starting with it are skipped, a later key replaces an earlier one.
QHash<QString, QString> habitatQueryPairs(QStringView text);

}  // namespace qf
