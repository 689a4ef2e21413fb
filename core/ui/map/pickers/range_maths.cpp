// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/range_maths.h"

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Converts between values and track positions for the range sliders, and places their labels. The
// two scale conversions undo each other for values inside the bounds, on linear and logarithmic
// scales alike. Label placement first pushes overlapping neighbours apart, then fits the labels
// between the reserve at the left and the track's right end. Nothing is stored between calls.
constexpr double kLabelGap = 2;
constexpr int kDodgePasses = 6;

// Nested max and min rather than std::clamp, as a wide label can put the lower bound above the
// upper one, which std::clamp does not allow.
double clampCenter(double center, double half, double trackWidth, double reserve)
{
    // A label wider than the room left starts at the reserve rather than crossing it.
    return std::max(reserve + half, std::min(center, trackWidth - half));
}

}  // namespace

double linearToNormalized(bool isLogarithmic, double value, double lower, double upper)
{
    if (isLogarithmic) {
        const double v = std::clamp(value, lower, upper);
        // Needs 0 < lower < upper. Equal ratios take equal lengths: 10 between 1 and 100 lands at
        // 0.5.
        return (std::log(v) - std::log(lower)) / (std::log(upper) - std::log(lower));
    }
    return (value - lower) / (upper - lower);
}

RangeValues linearRangeToValues(double lower, double upper, bool isLogarithmic, double start, double end)
{
    return {linearToNormalized(isLogarithmic, start, lower, upper),
            linearToNormalized(isLogarithmic, end, lower, upper)};
}

double normalizedToLinear(bool isLogarithmic, double position, double lower, double upper)
{
    if (isLogarithmic)
        return std::exp(std::log(lower) + position * (std::log(upper) - std::log(lower)));
    return lower + position * (upper - lower);
}

double estimateLabelWidth(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // Five characters give 36; one gives 13.6, raised to 16; twelve give 75.2, cut to 72.
    return std::clamp(5.6 * double(text.size()) + 8, 16.0, 72.0);
}

QList<double> dodgeLabelCenters(const QList<double> &centers, const QList<double> &widths, double trackWidth,
                                double leftReserve)
{
    if (centers.isEmpty())
        return {};
    QList<double> c = centers;
    QList<double> h;
    h.reserve(c.size());
    // A centre without a width counts as a label of no width.
    for (qsizetype i = 0; i < c.size(); ++i)
        h.append((i < widths.size() ? widths[i] : 0) / 2);
    const qsizetype n = c.size();
    if (n >= 2) {
        // Moving one pair apart can push a label into its other neighbour, hence several passes;
        // the fixed number ends the work even when the labels cannot all fit. Centres 50 and 60
        // with widths of 20 are 12 short, so they go to 44 and 66.
        for (int pass = 0; pass < kDodgePasses; ++pass) {
            for (qsizetype k = 0; k + 1 < n; ++k) {
                const double shortfall = h[k] + h[k + 1] + kLabelGap - (c[k + 1] - c[k]);
                if (shortfall > 0) {
                    c[k] -= shortfall / 2;
                    c[k + 1] += shortfall / 2;
                }
            }
        }
    }
    for (qsizetype i = 0; i < n; ++i)
        c[i] = clampCenter(c[i], h[i], trackWidth, leftReserve);
    if (n == 1)
        return c;
    const double leftEdge = c.front() - h.front();
    const double rightEdge = c.back() + h.back();
    double shift = 0;
    if (leftEdge < leftReserve)
        shift = leftReserve - leftEdge;
    else if (rightEdge > trackWidth)
        shift = trackWidth - rightEdge;
    for (qsizetype i = 0; i < n; ++i)
        c[i] = clampCenter(c[i] + shift, h[i], trackWidth, leftReserve);
    return c;
}

}  // namespace qf
