// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/fish_base_data.h"

#include <QString>

#include <vector>

namespace qf {

class AppLocalizations;

// A species as the fish guide shows it: its reference row with its name and description in the
// catalogue's language.
struct FishInfo {
    FishBaseData base;
    QString name;
    QString description;

    // "0.08-0.25 mg/m³", the same in every language.
    QString idealChl() const { return base.idealChl(); }
    QString typicalChl() const { return base.typicalChl(); }
};

// The 13 species in FishId order, with the texts of the given catalogue.
std::vector<FishInfo> getFishData(const AppLocalizations &localizations);

}  // namespace qf
