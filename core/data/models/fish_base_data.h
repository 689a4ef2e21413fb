// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/fish_id.h"

#include <QString>

#include <array>

namespace qf {

// Habitat numbers of one species, fixed at build time. Temperatures in degrees Celsius,
// chlorophyll in mg/m³, depth in metres (positive downwards).
struct FishBaseData {
    FishId id;
    QString scientificName;
    double sstTypicalMinC;
    double sstTypicalMaxC;
    double sstIdealMinC;
    double sstIdealMaxC;
    double chlTypicalMinMgPerM3;
    double chlTypicalMaxMgPerM3;
    double chlIdealMinMgPerM3;
    double chlIdealMaxMgPerM3;
    double bottomDepthMinM;

    // "0.05-1.75 mg/m³"
    QString typicalChl() const;
    QString idealChl() const;
};

// The 13 rows in FishId order; never modified.
const std::array<FishBaseData, 13> &fishBaseData();

// The row named exactly id (case-sensitive), or nullptr. Points into fishBaseData().
const FishBaseData *fishBaseDataById(QStringView id);

}  // namespace qf
