// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qf {

struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    bool operator==(const Rgb &) const = default;
};

// A ramp colour placed at a position of the encoding domain; lists of stops ascend by value.
struct ColorStop {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    double value;
};

using EncodingFunction = double (*)(double);

// Paints a data tile for a value window. Implementations are immutable and every call is a pure
// function of its arguments, so any thread may call them at once.
class TileColorizer
{
public:
    virtual ~TileColorizer() = default;

    virtual QString id() const = 0;
    virtual int version() const = 0;
    // Whether pixels outside the window take the ramp's end colours instead of staying clear.
    virtual bool saturatedOutOfRange() const = 0;

    // maskMin and maskMax are in the layer's unit. None when the tile does not decode; the
    // source bytes themselves when the window or the colouriser's range is empty or cannot be
    // represented; otherwise a new PNG of the tile's size (encodeColourTilePng) that decodes
    // to exact RGBA.
    virtual std::optional<QByteArray> colorize(const QByteArray &png, double maskMin,
                                               double maskMax) const = 0;
};

}  // namespace qf
