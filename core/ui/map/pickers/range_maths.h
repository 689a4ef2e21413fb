// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace qf {

// A pair of track positions of a range slider: 0 at the left end of the track, 1 at the right.
struct RangeValues {
    double start = 0;
    double end = 0;
    friend bool operator==(const RangeValues &, const RangeValues &) = default;
};

// The track position of a value between lower and upper. Linear positions are not clamped, so
// values outside the bounds land below 0 or above 1; a logarithmic scale clamps the value into
// the bounds first, as the logarithm of values at or below 0 has no place on the track.
double linearToNormalized(bool isLogarithmic, double value, double lower, double upper);
RangeValues linearRangeToValues(double lower, double upper, bool isLogarithmic, double start, double end);
// The value at a track position; positions outside [0, 1] are not clamped.
double normalizedToLinear(bool isLogarithmic, double position, double lower, double upper);

// Width in logical pixels of a slider label in its 10 px semi-bold font: 0 for no text, else
// 5.6 per character + 8 within [16, 72].
double estimateLabelWidth(const QString &text);
// Label centres moved apart so neighbours keep 2 px between them, kept within [reserve, W].
QList<double> dodgeLabelCenters(const QList<double> &centers, const QList<double> &widths, double trackWidth,
                                double leftReserve);

}  // namespace qf
