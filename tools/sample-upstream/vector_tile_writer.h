// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace qf::sample {

// A point in tile coordinates (0..extent, y down); points outside lie in the tile's buffer.
struct TilePoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TilePoint &, const TilePoint &) = default;
};
using TileLine = std::vector<TilePoint>;

using TileValue = std::variant<double, QByteArray>;
using TileProperties = std::vector<std::pair<QByteArray, TileValue>>;

// One layer of a Mapbox Vector Tile (version 2), written straight into protobuf wire format.
class VectorTileLayer {
public:
    explicit VectorTileLayer(QByteArray name, int extent = 4096);

    // Lines of fewer than two distinct points are dropped.
    void addLineString(const TileLine &line, const TileProperties &properties);
    // Every ring is taken as an outer ring and must wind clockwise on screen (positive area
    // with y down); one feature holds them all.
    void addPolygons(const std::vector<TileLine> &rings, const TileProperties &properties);

    bool isEmpty() const { return m_features.empty(); }
    int extent() const { return m_extent; }
    QByteArray encode() const;  // the Layer message

private:
    std::vector<std::uint32_t> tagsOf(const TileProperties &properties);
    void addFeature(int type, std::vector<std::uint32_t> geometry, const TileProperties &properties);

    QByteArray m_name;
    int m_extent;
    std::vector<QByteArray> m_keys;
    std::vector<TileValue> m_values;
    std::vector<QByteArray> m_features;  // encoded Feature messages
};

// The Tile message holding these layers; empty layers are left out.
QByteArray encodeVectorTile(const std::vector<const VectorTileLayer *> &layers);

// Appends one length-delimited protobuf field (bytes, text or a nested message).
void appendProtoBytes(QByteArray &out, int field, const QByteArray &bytes);

}  // namespace qf::sample
