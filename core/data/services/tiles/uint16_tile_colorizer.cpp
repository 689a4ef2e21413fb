// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/uint16_tile_colorizer.h"

namespace qf {

Uint16TileColorizer::Uint16TileColorizer(const std::vector<Rgb> &, double min, double max, QString id,
                                         int version, Options options)
    : m_id(std::move(id)), m_version(version), m_min(min), m_max(max),
      m_saturated(options.saturatedOutOfRange), m_toEncodingDomain(options.toEncodingDomain)
{
}

std::optional<QByteArray> Uint16TileColorizer::colorize(const QByteArray &, double, double) const
{
    return std::nullopt;
}

CurrentVelocityTileColorizer::CurrentVelocityTileColorizer() = default;

QString CurrentVelocityTileColorizer::id() const { return QStringLiteral("currents_speed"); }

std::optional<QByteArray> CurrentVelocityTileColorizer::colorize(const QByteArray &, double, double) const
{
    return std::nullopt;
}

}  // namespace qf
