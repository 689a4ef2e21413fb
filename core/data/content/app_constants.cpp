// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/content/app_constants.h"

#include "core/utils/geo.h"

#include <cmath>

namespace qf {

namespace {

using Sources = QList<DataLayerSource>;

// Holds the fixed catalogue of data types, their sources and the product identifiers behind them,
// and answers questions about a source's date window and coverage. The catalogue is built once on
// first use; lookups scan it in order, first for the data type and then for the source label. The
// date and coverage rules do not consult it and depend on the source label alone, so the
// geostationary labels written here must match the constants in the header.
DataLayerSource src(const char *label, const char *productId)
{
    return {QString::fromUtf8(label), QString::fromUtf8(productId)};
}

Sources productivitySources()
{
    // The species in their reference-table order; each maps to its own productivity product.
    static const char *const kSpecies[] = {
        "bluefinAtlantic", "bluefinPacific", "bluefinSouthern", "sailfish", "bigeye",
        "marlinBlue",      "marlinBlack",    "mahi",            "marlinStriped", "marlinWhite",
        "swordfish",       "wahoo",          "yellowfin",
    };
    // The aggregation comes first and has an identifier of its own, outside the pattern used for
    // the species.
    Sources sources{src("Aggregation", "pelagic_predator_aggregation")};
    for (const char *id : kSpecies) {
        const QString name = QString::fromLatin1(id);
        // The species id doubles as the label, so "mahi" is served as "productivity_mahi".
        sources.append({name, QStringLiteral("productivity_") + name});
    }
    return sources;
}

// The order of types and sources here is the order callers receive. Labels may repeat between data
// types but must be unique within one, because a lookup stops at the first match.
QList<DataLayer> buildCatalogue()
{
    return {
        {QStringLiteral("Productivity"), productivitySources()},
        {QStringLiteral("Chl"),
         {src("PACE", "OCI_PACE_Chlorophyll_a"), src("MODIS-T", "MODIS_Terra_L2_Chlorophyll_A"),
          src("MODIS-A", "MODIS_Aqua_L2_Chlorophyll_A"), src("SNPP", "VIIRS_SNPP_L2_Chlorophyll_A"),
          src("NOAA20", "VIIRS_NOAA20_Chlorophyll_a"), src("NOAA21", "VIIRS_NOAA21_Chlorophyll_a"),
          src("ACRI-ST Composite", "Daily_Composite_Chlorophyll"), src("Smoothed", "Smoothed_Chlorophyll")}},
        {QStringLiteral("True"),
         {src("MODIS-T", "MODIS_Terra_CorrectedReflectance_TrueColor"),
          src("MODIS-A", "MODIS_Aqua_CorrectedReflectance_TrueColor"),
          src("NOAA20", "VIIRS_NOAA20_CorrectedReflectance_TrueColor"),
          src("SNPP", "VIIRS_SNPP_CorrectedReflectance_TrueColor")}},
        {QStringLiteral("SST"),
         {src("GOES-EAST", "GOES19_Hourly_SST"), src("GOES-WEST", "GOES18_Hourly_SST"),
          src("AVHRR-B", "AVHRR_MetOp-B_L3U_Sea_Surface_Temperature"),
          src("AVHRR-C", "AVHRR_MetOp-C_L3U_Sea_Surface_Temperature"),
          src("MODIS-A Night", "MODIS_Aqua_L2_Sea_Surface_Temp_Night"),
          src("MODIS-T Night", "MODIS_Terra_L2_Sea_Surface_Temp_Night"),
          src("SNPP Night", "VIIRS_SNPP_L2_Sea_Surface_Temp_Night"),
          src("MODIS-A Day", "MODIS_Aqua_L2_Sea_Surface_Temp_Day"),
          src("MODIS-T Day", "MODIS_Terra_L2_Sea_Surface_Temp_Day"),
          src("SNPP Day", "VIIRS_SNPP_L2_Sea_Surface_Temp_Day"), src("NASA/JPL Composite", "MUR_L4_Snapshot"),
          src("Smoothed", "MUR_L4_Smoothed")}},
        {QStringLiteral("Currents"),
         {src("NEMO", "ocean_currents_speed"), src("RTOFS", "rtofs_ocean_currents_speed")}},
        {QStringLiteral("Dive Visibility"), {src("Kelvane Analysis", "secchi_depth")}},
        {QStringLiteral("Sea Surface Height"), {src("DUACS", "sea_surface_height")}},
        {QStringLiteral("Mixed Layer Depth"), {src("NEMO", "ocean_mixed_layer")}},
        {QStringLiteral("SSS"), {src("NEMO", "sea_surface_salinity"), src("RTOFS", "rtofs_sea_surface_salinity")}},
        {QStringLiteral("Dissolved Oxygen"), {src("NEMO-PISCES", "dissolved_oxygen")}},
    };
}

constexpr double kEarthRadiusKm = 6371.0;
// On this sphere 6,700 km is an arc of about 60.25 degrees.
constexpr double kGoesCoverageKm = 6700.0;

}  // namespace

QStringList DataLayer::sourceLabels() const
{
    QStringList labels;
    labels.reserve(sources.size());
    for (const auto &s : sources)
        labels.append(s.label);
    return labels;
}

// Compares the whole label with case and returns the first match, or nothing for an unknown or
// empty label.
std::optional<QString> DataLayer::productIdOf(const QString &sourceLabel) const
{
    for (const auto &s : sources) {
        if (s.label == sourceLabel)
            return s.productId;
    }
    return std::nullopt;
}

const QList<DataLayer> &AppConstants::dataLayers()
{
    // A function-local static is initialised once, even when several threads arrive together. It
    // is const and lives until the program ends, so references and pointers into it stay valid.
    static const QList<DataLayer> catalogue = buildCatalogue();
    return catalogue;
}

// The returned pointer refers to an entry of the shared catalogue, so the caller must not delete
// it.
const DataLayer *AppConstants::dataLayer(const QString &dataType)
{
    for (const auto &layer : dataLayers()) {
        if (layer.dataType == dataType)
            return &layer;
    }
    return nullptr;
}

// An unknown data type and an unknown source both give an empty result. The type is needed because
// labels repeat: "NEMO" is "ocean_currents_speed" under Currents but "sea_surface_salinity" under
// SSS.
std::optional<QString> AppConstants::productId(const QString &dataType, const QString &sourceLabel)
{
    const DataLayer *layer = dataLayer(dataType);
    return layer ? layer->productIdOf(sourceLabel) : std::nullopt;
}

bool AppConstants::isGeostationary(const QString &sourceLabel)
{
    return sourceLabel == kGoesEast || sourceLabel == kGoesWest;
}

DatePickerConfig AppConstants::dateConfigFor(const QString &dataType, const QString &sourceLabel)
{
    Q_UNUSED(dataType);  // every data type has the daily window; only the source changes it
    return isGeostationary(sourceLabel) ? DatePickerConfig::hourly() : DatePickerConfig::daily();
}

bool AppConstants::isInGoesRange(const QString &sourceLabel, double longitude, double latitude)
{
    double satelliteLongitude = 0;
    if (sourceLabel == kGoesEast)
        satelliteLongitude = -75.2;
    else if (sourceLabel == kGoesWest)
        satelliteLongitude = -135.0;
    else
        return true;
    // The satellite stands over the equator, hence latitude 0. Latitude goes before longitude
    // here, the reverse of this method's own parameters. On the equator, a point 60 degrees from
    // the satellite is about 6,672 km away and covered, while one at 61 degrees is about 6,783 km
    // away and not.
    const double km = haversineDistance(0.0, satelliteLongitude, latitude, longitude, kEarthRadiusKm);
    return km <= kGoesCoverageKm;  // false for NaN
}

}  // namespace qf
