// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qf {

// The target species. Declaration order is the listing order everywhere (catalogue, pickers,
// guide); the name of a value ("mahi") is the species identifier in URLs, keys and telemetry.
enum class FishId {
    bluefinAtlantic,
    bluefinPacific,
    bluefinSouthern,
    sailfish,
    bigeye,
    marlinBlue,
    marlinBlack,
    mahi,
    marlinStriped,
    marlinWhite,
    swordfish,
    wahoo,
    yellowfin,
};

inline constexpr std::array<FishId, 13> kFishIds = {
    FishId::bluefinAtlantic, FishId::bluefinPacific, FishId::bluefinSouthern, FishId::sailfish,
    FishId::bigeye,          FishId::marlinBlue,     FishId::marlinBlack,     FishId::mahi,
    FishId::marlinStriped,   FishId::marlinWhite,    FishId::swordfish,       FishId::wahoo,
    FishId::yellowfin,
};

// "mahi"
QString fishIdName(FishId id);
// "FishId.mahi"
QString fishIdText(FishId id);
// Exact, case-sensitive match of a name; none for any other text.
std::optional<FishId> fishIdFromName(QStringView name);

}  // namespace qf
