// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/sample-upstream/synthetic_ocean.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qf::sample {

// One tile of the Web Mercator pyramid.
struct TileAddress {
    int z = 0;
    int x = 0;
    int y = 0;

    static constexpr int kMaxZoom = 16;
    bool isValid() const;
    // Centre of pixel (px, py) of a 256-pixel tile, or of a fractional position in tile units.
    double lonAt(double fx) const;  // fx in tile units: 0 = west edge, 1 = east edge
    double latAt(double fy) const;  // fy in tile units: 0 = north edge, 1 = south edge
};

// The scalar ocean fields that data tiles and contour tiles carry.
enum class OceanField { seaTemperature, chlorophyll, seaHeight, mixedLayerDepth, salinity, oxygen, aggregation, visibility };

struct FieldSpec {
    OceanField field = OceanField::seaTemperature;
    Day day = 0;
    bool smoothed = false;
    double utcHour = -1;                 // >= 0 for hourly products
    std::optional<double> satelliteLon;  // geostationary products: only the satellite's disc has data

    static FieldSpec daily(OceanField field, Day day, bool smoothed = false)
    {
        FieldSpec spec;
        spec.field = field;
        spec.day = day;
        spec.smoothed = smoothed;
        return spec;
    }
};

// The field's value (its own unit), NaN where it has none (land, outside a satellite's disc).
double fieldValue(const FieldSpec &spec, const SpherePoint &p);

// Every function below answers one 256 x 256 PNG in the exact encoding the application reads.
namespace tiles {

// R,G = 16-bit code over the layer's encoding range (decimal logarithms for the logarithmic
// layers); alpha 0 without a value.
QByteArray uint16Data(const FieldSpec &spec, const TileAddress &tile);
// Eastward and northward velocity as half-precision floats in (R,G) and (B,A); 0,0,0,0 on land.
QByteArray currents(Day day, const TileAddress &tile);
// Dive visibility x 1.5 as a big-endian float32 in R,G,B,A; 0,0,0,0 on land.
QByteArray visibilityData(Day day, const TileAddress &tile);
// The same field painted for display.
QByteArray visibilityVisual(Day day, const TileAddress &tile);

enum class Palette { seaTemperature, chlorophyll };
// Colour-mapped imagery: each ocean pixel takes the palette colour nearest to its value;
// cloudy pixels and land are transparent when withClouds.
QByteArray paletteImagery(Palette palette, Day day, bool withClouds, const TileAddress &tile);
QByteArray trueColor(Day day, const TileAddress &tile);

// Terrain-RGB: height = code x 0.1 - 10000 m, sea floor included.
QByteArray terrain(const TileAddress &tile);
// Terrain-RGB of 6000 m minus the depth (land: 6000 m plus its height, so no depth there).
QByteArray bathymetry(const TileAddress &tile);

}  // namespace tiles

}  // namespace qf::sample
