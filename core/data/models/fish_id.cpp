// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/fish_id.h"

namespace qf {

namespace {

// Converts a FishId to its name and back through one array indexed by the enumerator's value. The
// names must therefore stand in the declaration order of FishId: mahi has the value 7 and takes
// kNames[7].
constexpr std::array<const char *, 13> kNames = {
    "bluefinAtlantic", "bluefinPacific", "bluefinSouthern", "sailfish", "bigeye",
    "marlinBlue",      "marlinBlack",    "mahi",            "marlinStriped", "marlinWhite",
    "swordfish",       "wahoo",          "yellowfin",
};

}  // namespace

QString fishIdName(FishId id)
{
    // The index is not range-checked, so id must be a declared enumerator.
    return QLatin1String(kNames[static_cast<std::size_t>(id)]);
}

QString fishIdText(FishId id)
{
    return QLatin1String("FishId.") + fishIdName(id);
}

std::optional<FishId> fishIdFromName(QStringView name)
{
    for (FishId id : kFishIds) {
        if (name == QLatin1String(kNames[static_cast<std::size_t>(id)]))
            return id;
    }
    return std::nullopt;
}

}  // namespace qf
