// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/tile_colorizer.h"

#include <span>

namespace qf {

// Paints uint16-in-R,G data tiles (code = R * 256 + G over [min, max] of the encoding domain)
// with a ramp spread evenly over the window.
class Uint16TileColorizer final : public TileColorizer
{
public:
    struct Options {
        bool saturatedOutOfRange = false;
        EncodingFunction toEncodingDomain = nullptr;  // identity when null
    };

    Uint16TileColorizer(std::span<const Rgb> colors, double min, double max, QString id,
                        int version, Options options);

    QString id() const override { return m_id; }
    int version() const override { return m_version; }
    bool saturatedOutOfRange() const override { return m_saturated; }
    std::optional<QByteArray> colorize(const QByteArray &png, double maskMin,
                                       double maskMax) const override;

    double min() const { return m_min; }
    double max() const { return m_max; }
    const std::vector<ColorStop> &stops() const { return m_stops; }

private:
    QString m_id;
    int m_version;
    double m_min;
    double m_max;
    bool m_saturated;
    EncodingFunction m_toEncodingDomain;
    std::vector<ColorStop> m_stops;
};

// Paints current tiles (two half-precision floats u in R,G and v in B,A, m/s) by speed; speeds
// outside the window take the end colours.
class CurrentVelocityTileColorizer final : public TileColorizer
{
public:
    CurrentVelocityTileColorizer();

    QString id() const override;
    int version() const override { return 2; }
    bool saturatedOutOfRange() const override { return true; }
    std::optional<QByteArray> colorize(const QByteArray &png, double maskMin,
                                       double maskMax) const override;

private:
    static constexpr int kSpeedCells = 4096;
    struct Cell {
        bool constant;
        Rgb color;
    };
    static double position(double t);
    Rgb exactSpeedColor(double t) const;
    Rgb speedColor(double t) const;

    std::vector<ColorStop> m_stops;
    std::vector<Cell> m_cells;  // by floor(t * kSpeedCells)
};

}  // namespace qf
