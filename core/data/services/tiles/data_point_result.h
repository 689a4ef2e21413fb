// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <ostream>

namespace qf {

// A value window (minimum, maximum) in a layer's unit.
struct ValueRange {
    double min = 0;
    double max = 0;
    friend bool operator==(const ValueRange &, const ValueRange &) = default;
};

enum class DataPointRangeStatus { inRange, below, above };

QString toString(DataPointRangeStatus status);  // "DataPointRangeStatus.inRange", ...

// A value read at a point, in the layer's unit, and whether it reached an end of the layer's
// value window (bound is that end, none while inRange).
struct DataPointResult {
    double value = 0;
    DataPointRangeStatus status = DataPointRangeStatus::inRange;
    std::optional<double> bound;

    static DataPointResult of(double v) { return {v, DataPointRangeStatus::inRange, std::nullopt}; }
    DataPointResult withRange(const std::optional<ValueRange> &range) const;
    friend bool operator==(const DataPointResult &, const DataPointResult &) = default;
};

void PrintTo(const DataPointResult &r, std::ostream *os);

// Pixel decoders: the channels of one pixel (0-255) to a value, or none for "no data".
std::optional<DataPointResult> decodeUint16InRG(int r, int g, int alpha, double max, double min);
std::optional<DataPointResult> decodeFloat32(int r, int g, int b, int a);
std::optional<DataPointResult> decodeClarity(int r, int g, int b, int a);
std::optional<DataPointResult> decodeCurrents(int r, int g, int b, int a);

// Half-precision float of a big-endian byte pair; infinities and NaN read as 0.
double decodeF16(int hi, int lo);

}  // namespace qf
