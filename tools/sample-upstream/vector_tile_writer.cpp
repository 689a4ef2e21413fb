// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sample-upstream/vector_tile_writer.h"

#include <algorithm>
#include <cstring>

namespace qf::sample {

namespace {

// Encodes lines and polygons as Mapbox Vector Tile layers by writing the protobuf bytes directly.
// Each add call cleans its points, turns them into relative drawing commands through appendPath
// and stores a finished Feature message, while tagsOf grows the layer's key and value tables.
// Features refer to those tables by index, so entries are appended and not moved or removed.
// encode() puts features and tables into one Layer message, and encodeVectorTile wraps the layers
// into a tile.
enum WireType : std::uint32_t { kVarint = 0, kFixed64 = 1, kBytes = 2 };
enum GeomType : int { kLineString = 2, kPolygon = 3 };
enum Command : std::uint32_t { kMoveTo = 1, kLineTo = 2, kClosePath = 7 };

// Seven bits go into each byte, lowest group first, with the high bit set on all but the last. 300
// becomes 0xAC 0x02, and zero still takes one byte.
void putVarint(QByteArray &out, std::uint64_t v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Field number and wire type share one varint: field 3 with kBytes gives (3 << 3) | 2 = 26.
void putKey(QByteArray &out, int field, WireType type) { putVarint(out, (std::uint64_t(field) << 3) | type); }

void putBytes(QByteArray &out, int field, const QByteArray &bytes) { appendProtoBytes(out, field, bytes); }

void putPacked(QByteArray &out, int field, const std::vector<std::uint32_t> &values)
{
    // The values are collected first because their total length in bytes has to precede them.
    QByteArray packed;
    for (std::uint32_t v : values)
        putVarint(packed, v);
    putBytes(out, field, packed);
}

// Keeps small offsets of either sign short as varints: 0, -1, 1, -2 become 0, 1, 2, 3. For a
// negative v, v >> 31 is all ones and flips the shifted bits.
std::uint32_t zigZag(int v) { return (std::uint32_t(v) << 1) ^ std::uint32_t(v >> 31); }
// The low three bits hold the command, the rest its repeat count: one kMoveTo is 9, three kLineTo
// are 26.
std::uint32_t command(Command id, std::size_t count) { return (id & 0x7) | (std::uint32_t(count) << 3); }

TileLine withoutRepeats(const TileLine &line)
{
    TileLine out;
    for (const TilePoint &p : line)
        if (out.empty() || !(out.back() == p))
            out.push_back(p);
    return out;
}

// Appends MoveTo, LineTo (and ClosePath) for one line or ring, advancing the cursor.
void appendPath(std::vector<std::uint32_t> &geometry, TilePoint &cursor, const TileLine &points, bool close)
{
    geometry.push_back(command(kMoveTo, 1));
    geometry.push_back(zigZag(points[0].x - cursor.x));
    geometry.push_back(zigZag(points[0].y - cursor.y));
    cursor = points[0];
    // Callers pass at least two points, so the count here is at least 1 and points[0] exists.
    geometry.push_back(command(kLineTo, points.size() - 1));
    for (std::size_t i = 1; i < points.size(); ++i) {
        geometry.push_back(zigZag(points[i].x - cursor.x));
        geometry.push_back(zigZag(points[i].y - cursor.y));
        cursor = points[i];
    }
    // Closing does not move the cursor: the next ring's MoveTo is still measured from this ring's
    // last point.
    if (close)
        geometry.push_back(command(kClosePath, 1));
}

QByteArray encodeValue(const TileValue &value)
{
    QByteArray out;
    if (const auto *text = std::get_if<QByteArray>(&value)) {
        putBytes(out, 1, *text);
    } else {
        const double d = std::get<double>(value);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        putKey(out, 3, kFixed64);
        // Shifting writes the lowest byte first whatever the byte order of the host.
        for (int i = 0; i < 8; ++i)
            out.append(char((bits >> (8 * i)) & 0xFF));
    }
    return out;
}

}  // namespace

VectorTileLayer::VectorTileLayer(QByteArray name, int extent) : m_name(std::move(name)), m_extent(extent) {}

// Returns alternating key and value indexes, adding entries not seen before. A second feature with
// the same property reuses both indexes, so the text is stored once per layer.
std::vector<std::uint32_t> VectorTileLayer::tagsOf(const TileProperties &properties)
{
    std::vector<std::uint32_t> tags;
    for (const auto &[key, value] : properties) {
        auto k = std::find(m_keys.begin(), m_keys.end(), key);
        if (k == m_keys.end())
            k = m_keys.insert(m_keys.end(), key);
        auto v = std::find(m_values.begin(), m_values.end(), value);
        if (v == m_values.end())
            v = m_values.insert(m_values.end(), value);
        tags.push_back(std::uint32_t(k - m_keys.begin()));
        tags.push_back(std::uint32_t(v - m_values.begin()));
    }
    return tags;
}

void VectorTileLayer::addFeature(int type, std::vector<std::uint32_t> geometry, const TileProperties &properties)
{
    QByteArray feature;
    putPacked(feature, 2, tagsOf(properties));
    putKey(feature, 3, kVarint);
    putVarint(feature, std::uint64_t(type));
    putPacked(feature, 4, geometry);
    m_features.push_back(feature);
}

void VectorTileLayer::addLineString(const TileLine &line, const TileProperties &properties)
{
    const TileLine points = withoutRepeats(line);
    if (points.size() < 2)
        return;
    std::vector<std::uint32_t> geometry;
    TilePoint cursor;
    appendPath(geometry, cursor, points, false);
    addFeature(kLineString, std::move(geometry), properties);
}

void VectorTileLayer::addPolygons(const std::vector<TileLine> &rings, const TileProperties &properties)
{
    std::vector<std::uint32_t> geometry;
    // One cursor serves all rings of the feature, since each ring starts relative to the previous
    // one.
    TilePoint cursor;
    for (const TileLine &ring : rings) {
        TileLine points = withoutRepeats(ring);
        // ClosePath draws the last edge, so a repeated first point is removed. A ring given as A B
        // C A is kept with three points; A B A shrinks to two and is dropped.
        if (points.size() > 1 && points.front() == points.back())
            points.pop_back();
        if (points.size() >= 3)
            appendPath(geometry, cursor, points, true);
    }
    if (!geometry.empty())
        addFeature(kPolygon, std::move(geometry), properties);
}

QByteArray VectorTileLayer::encode() const
{
    QByteArray layer;
    putKey(layer, 15, kVarint);
    putVarint(layer, 2);
    putBytes(layer, 1, m_name);
    for (const QByteArray &feature : m_features)
        putBytes(layer, 2, feature);
    for (const QByteArray &key : m_keys)
        putBytes(layer, 3, key);
    for (const TileValue &value : m_values)
        putBytes(layer, 4, encodeValue(value));
    putKey(layer, 5, kVarint);
    putVarint(layer, std::uint64_t(m_extent));
    return layer;
}

void appendProtoBytes(QByteArray &out, int field, const QByteArray &bytes)
{
    putKey(out, field, kBytes);
    putVarint(out, std::uint64_t(bytes.size()));
    out.append(bytes);
}

QByteArray encodeVectorTile(const std::vector<const VectorTileLayer *> &layers)
{
    QByteArray tile;
    for (const VectorTileLayer *layer : layers)
        if (layer && !layer->isEmpty())
            putBytes(tile, 3, layer->encode());
    return tile;
}

}  // namespace qf::sample
