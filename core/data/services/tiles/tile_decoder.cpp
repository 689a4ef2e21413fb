// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_decoder.h"

namespace qf {

struct TileDecoder::Tables {
    QString id;
    double min = 0;
    double max = 0;
    EncodingFunction to = nullptr;
    EncodingFunction from = nullptr;
    std::vector<ColorStop> stops;
};

TileDecoder::TileDecoder(std::unique_ptr<const Tables> tables) : m_tables(std::move(tables)) {}
TileDecoder::~TileDecoder() = default;

std::unique_ptr<TileDecoder> TileDecoder::fromColorMap(const QString &id,
                                                       std::span<const ColorMapEntry>, double min,
                                                       double max, EncodingFunction to,
                                                       EncodingFunction from)
{
    auto t = std::make_unique<Tables>();
    t->id = id;
    t->min = min;
    t->max = max;
    t->to = to;
    t->from = from;
    return std::unique_ptr<TileDecoder>(new TileDecoder(std::move(t)));
}

QString TileDecoder::id() const { return m_tables->id; }
double TileDecoder::min() const { return m_tables->min; }
double TileDecoder::max() const { return m_tables->max; }
double TileDecoder::toEncodingDomain(double v) const { return m_tables->to ? m_tables->to(v) : v; }
double TileDecoder::fromEncodingDomain(double v) const { return m_tables->from ? m_tables->from(v) : v; }
const std::vector<ColorStop> &TileDecoder::stops() const { return m_tables->stops; }

std::optional<double> TileDecoder::valueOf(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) const
{
    return std::nullopt;
}

std::optional<QByteArray> TileDecoder::transcode(const QByteArrayView) const { return std::nullopt; }

std::optional<QByteArray> TileDecoder::colorize(const QByteArray &, double, double) const
{
    return std::nullopt;
}

std::optional<double> TileDecoder::decodePointValue(std::uint8_t, std::uint8_t, std::uint8_t,
                                                    std::uint8_t) const
{
    return std::nullopt;
}

}  // namespace qf
