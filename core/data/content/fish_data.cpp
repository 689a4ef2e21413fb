// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/content/fish_data.h"

#include "core/l10n/app_localizations.h"

namespace qf {

namespace {

// Joins the fixed habitat rows with the name and description texts of one catalogue, which gives
// the fish guide its list. getFishData walks fishBaseData() and hands each row to infoFor, which
// picks the two texts by the row's id. Nothing is cached here, so showing another language takes a
// new call with that language's catalogue.
FishInfo infoFor(const FishBaseData &base, const AppLocalizations &l)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a species added to FishId without texts here.
    switch (base.id) {
    case FishId::bluefinAtlantic:
        return {base, l.fishBluefinAtlanticName(), l.fishBluefinAtlanticDescription()};
    case FishId::bluefinPacific:
        return {base, l.fishBluefinPacificName(), l.fishBluefinPacificDescription()};
    case FishId::bluefinSouthern:
        return {base, l.fishBluefinSouthernName(), l.fishBluefinSouthernDescription()};
    case FishId::sailfish:
        return {base, l.fishSailfishName(), l.fishSailfishDescription()};
    case FishId::bigeye:
        return {base, l.fishBigeyeName(), l.fishBigeyeDescription()};
    case FishId::marlinBlue:
        return {base, l.fishMarlinBlueName(), l.fishMarlinBlueDescription()};
    case FishId::marlinBlack:
        return {base, l.fishMarlinBlackName(), l.fishMarlinBlackDescription()};
    case FishId::mahi:
        return {base, l.fishMahiName(), l.fishMahiDescription()};
    case FishId::marlinStriped:
        return {base, l.fishMarlinStripedName(), l.fishMarlinStripedDescription()};
    case FishId::marlinWhite:
        return {base, l.fishMarlinWhiteName(), l.fishMarlinWhiteDescription()};
    case FishId::swordfish:
        return {base, l.fishSwordfishName(), l.fishSwordfishDescription()};
    case FishId::wahoo:
        return {base, l.fishWahooName(), l.fishWahooDescription()};
    case FishId::yellowfin:
        return {base, l.fishYellowfinName(), l.fishYellowfinDescription()};
    }
    // Reached only when the id matches no case, such as a number outside the enum cast to FishId.
    // The row is kept and both texts stay empty.
    return {base, {}, {}};
}

}  // namespace

std::vector<FishInfo> getFishData(const AppLocalizations &localizations)
{
    std::vector<FishInfo> out;
    out.reserve(fishBaseData().size());
    for (const auto &row : fishBaseData())
        out.push_back(infoFor(row, localizations));
    return out;
}

}  // namespace qf
