// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/data_point_result.h"

#include <array>
#include <bit>
#include <cmath>

namespace qf {

// Turns the channels of one pixel into a number and marks where that number stands in a value
// window. The pixel decoders give none for a no-data pixel or a result that is not finite,
// otherwise a result marked inRange. withRange then classifies such a result against a window, and
// toString and PrintTo render it as text.
QString toString(DataPointRangeStatus status)
{
    switch (status) {
    case DataPointRangeStatus::inRange: return QStringLiteral("DataPointRangeStatus.inRange");
    case DataPointRangeStatus::below: return QStringLiteral("DataPointRangeStatus.below");
    case DataPointRangeStatus::above: return QStringLiteral("DataPointRangeStatus.above");
    }
    return {};
}

// Both ends count as reached: in a window of 0 to 10, the value 10 becomes above with bound 10.
// The value is never clamped, so 12 stays 12.
DataPointResult DataPointResult::withRange(const std::optional<ValueRange> &range) const
{
    if (!range)
        return *this;
    if (value <= range->min)
        return {value, DataPointRangeStatus::below, range->min};
    if (value >= range->max)
        return {value, DataPointRangeStatus::above, range->max};
    return *this;
}

void PrintTo(const DataPointResult &r, std::ostream *os)
{
    *os << r.value << ' ' << toString(r.status).toStdString();
    if (r.bound)
        *os << " bound " << *r.bound;
}

// The high byte comes first: r = 51, g = 51 is code 13107, a fifth of 65535, so a window of 0 to
// 10 gives 2. Mind that max is passed before min.
std::optional<DataPointResult> decodeUint16InRG(int r, int g, int alpha, double max, double min)
{
    if (alpha == 0)
        return std::nullopt;
    const double value = min + ((r * 256 + g) / 65535.0) * (max - min);
    if (!std::isfinite(value))
        return std::nullopt;
    return DataPointResult::of(value);
}

// The channels are the big-endian bytes of a 32-bit float: 64, 64, 0, 0 gives 3.0. Zero and
// negative numbers count as no data.
std::optional<DataPointResult> decodeFloat32(int r, int g, int b, int a)
{
    if (r == 0 && g == 0 && b == 0 && a == 0)
        return std::nullopt;
    const std::uint32_t bits = (std::uint32_t(r & 0xFF) << 24) | (std::uint32_t(g & 0xFF) << 16)
        | (std::uint32_t(b & 0xFF) << 8) | std::uint32_t(a & 0xFF);
    const float f = std::bit_cast<float>(bits);
    if (!std::isfinite(f) || !(f > 0))
        return std::nullopt;
    return DataPointResult::of(double(f));
}

std::optional<DataPointResult> decodeClarity(int r, int g, int b, int a)
{
    auto v = decodeFloat32(r, g, b, a);
    if (!v)
        return std::nullopt;
    return DataPointResult::of(v->value / 1.5);
}

double decodeF16(int hi, int lo)
{
    static const std::array<double, 31> pow2 = [] {
        std::array<double, 31> t{};
        for (int i = 0; i < 31; ++i)
            t[size_t(i)] = std::ldexp(1.0, i - 15);
        return t;
    }();
    // 0x3C00 has e = 15 and m = 0, so it gives 1.0. With e = 0 there is no implicit leading 1, and
    // the smallest step is 2^-24.
    const int bits = ((hi & 0xFF) << 8) | (lo & 0xFF);
    const double sign = (bits & 0x8000) ? -1.0 : 1.0;
    const int e = (bits >> 10) & 0x1F;
    const int m = bits & 0x3FF;
    if (e == 0)
        return sign * m * std::ldexp(1.0, -24);
    if (e == 31)
        return 0;
    return sign * (1 + m / 1024.0) * pow2[size_t(e)];
}

// Red and green hold one component, blue and alpha the other, so alpha is data here and not
// opacity. Components 3 and -4 give 5.
std::optional<DataPointResult> decodeCurrents(int r, int g, int b, int a)
{
    if (r == 0 && g == 0 && b == 0 && a == 0)
        return std::nullopt;
    const double u = decodeF16(r, g);
    const double v = decodeF16(b, a);
    const double speed = std::sqrt(u * u + v * v);
    if (!std::isfinite(speed))
        return std::nullopt;
    return DataPointResult::of(speed);
}

}  // namespace qf
