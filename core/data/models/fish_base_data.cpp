// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/fish_base_data.h"

#include "core/utils/number_text.h"

namespace qf {

namespace {

// Holds the constant habitat table of the species, formats its chlorophyll limits as text and
// finds a row by species name. The table is built once, on the first call of fishBaseData(), and
// later calls give a reference to the same array, so a pointer from fishBaseDataById stays usable
// until static objects are destroyed at program exit.
QString chlRange(double lo, double hi)
{
    // The unit is a UTF-16 literal because "³" takes two bytes in UTF-8, which a Latin-1 literal
    // would show as two characters.
    return formatNumber(lo) + QLatin1Char('-') + formatNumber(hi) + QStringLiteral(" mg/m³");
}

}  // namespace

QString FishBaseData::typicalChl() const
{
    return chlRange(chlTypicalMinMgPerM3, chlTypicalMaxMgPerM3);
}

QString FishBaseData::idealChl() const
{
    return chlRange(chlIdealMinMgPerM3, chlIdealMaxMgPerM3);
}

// The rows are filled by position, in the declaration order of the fields. Swapping two of the
// double fields in FishBaseData would still compile and silently give the numbers another meaning.
// The mahi row, for instance, reads as typical 19 to 30 °C, ideal 24 to 28 °C and a least bottom
// depth of 30 m.
const std::array<FishBaseData, 13> &fishBaseData()
{
    // Columns: SST typical min, max, ideal min, max (°C); chl typical min, max, ideal min, max
    // (mg/m³); least bottom depth (m).
    static const std::array<FishBaseData, 13> rows = {{
        {FishId::bluefinAtlantic, QStringLiteral("Thunnus thynnus"), 10.0, 24.0, 17.0, 21.0, 0.05, 1.75, 0.1, 0.35, 25.0},
        {FishId::bluefinPacific, QStringLiteral("Thunnus orientalis"), 12.0, 23.0, 17.0, 20.25, 0.05, 0.5, 0.08, 0.25, 30.0},
        {FishId::bluefinSouthern, QStringLiteral("Thunnus maccoyii"), 6.0, 22.0, 14.0, 19.0, 0.1, 1.0, 0.12, 0.35, 30.0},
        {FishId::sailfish, QStringLiteral("Istiophorus platypterus"), 23.0, 30.0, 25.0, 28.0, 0.08, 0.8, 0.15, 0.5, 15.0},
        {FishId::bigeye, QStringLiteral("Thunnus obesus"), 17.0, 29.0, 22.0, 28.0, 0.05, 0.4, 0.08, 0.25, 200.0},
        {FishId::marlinBlue, QStringLiteral("Makaira nigricans"), 21.0, 31.0, 24.0, 29.0, 0.03, 0.6, 0.06, 0.4, 200.0},
        {FishId::marlinBlack, QStringLiteral("Istiompax indica"), 22.0, 30.0, 23.0, 28.0, 0.08, 0.7, 0.12, 0.45, 50.0},
        {FishId::mahi, QStringLiteral("Coryphaena hippurus"), 19.0, 30.0, 24.0, 28.0, 0.05, 0.5, 0.06, 0.25, 30.0},
        {FishId::marlinStriped, QStringLiteral("Kajikia audax"), 17.0, 28.0, 21.0, 25.0, 0.05, 0.7, 0.08, 0.35, 100.0},
        {FishId::marlinWhite, QStringLiteral("Kajikia albida"), 22.0, 29.0, 25.0, 28.0, 0.05, 0.4, 0.08, 0.25, 50.0},
        {FishId::swordfish, QStringLiteral("Xiphias gladius"), 13.0, 30.0, 16.0, 26.0, 0.08, 0.5, 0.12, 0.35, 200.0},
        {FishId::wahoo, QStringLiteral("Acanthocybium solandri"), 19.0, 29.0, 24.0, 28.0, 0.05, 0.3, 0.08, 0.18, 100.0},
        {FishId::yellowfin, QStringLiteral("Thunnus albacares"), 18.0, 31.0, 23.0, 30.0, 0.08, 0.5, 0.1, 0.3, 30.0},
    }};
    return rows;
}

const FishBaseData *fishBaseDataById(QStringView id)
{
    // Compares with the name of each row in turn. An empty or differently cased id matches none
    // and falls through to nullptr.
    for (const FishBaseData &row : fishBaseData()) {
        if (id == fishIdName(row.id))
            return &row;
    }
    return nullptr;
}

}  // namespace qf
