// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/breadcrumb_codec.h"

#include "core/utils/geo.h"
#include "core/utils/ordered_json.h"

#include <cmath>

namespace qf {

namespace {

// The value that printing with exactly 5 decimals gives.
double round5(double v) { return QString::number(v, 'f', 5).toDouble(); }

bool allFinite(const TrackPosition &p)
{
    for (double v : p) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

}  // namespace

// Writes the track as nested lists: segments, their points, and each point's numbers in their
// given order. Coordinates are rounded on the way, so 4.123456 is stored as 4.12346 and decoding
// does not give back the exact input.
QString encodeBreadcrumbs(const RecordedTrack &segments)
{
    OrderedJson::Array out;
    out.reserve(segments.size());
    for (const TrackSegment &segment : segments) {
        OrderedJson::Array points;
        points.reserve(segment.size());
        for (const TrackPosition &p : segment) {
            // JSON has no text for NaN or the infinities; one would make the whole track unreadable.
            if (!allFinite(p))
                continue;
            OrderedJson::Array numbers;
            numbers.reserve(p.size());
            for (double v : p)
                numbers.emplace_back(round5(v));
            points.emplace_back(std::move(numbers));
        }
        // A segment whose points were all skipped is still written, as an empty list, so the
        // number of segments is kept.
        out.emplace_back(std::move(points));
    }
    return OrderedJson(std::move(out)).toJsonString();
}

// Null means that the text as a whole was unusable. Damage inside it only costs the parts
// concerned, and then error holds a note beside a valid result, so success must be judged by the
// return value.
std::optional<RecordedTrack> decodeBreadcrumbs(const QString &text, QString *error)
{
    QString parseError;
    const std::optional<OrderedJson> json = OrderedJson::parse(text.toUtf8(), &parseError);
    if (!json) {
        if (error)
            *error = parseError;
        return std::nullopt;
    }
    if (!json->isArray()) {
        if (error)
            *error = QStringLiteral("the stored track is not a list of segments");
        return std::nullopt;
    }
    RecordedTrack track;
    int leftOut = 0;
    for (const OrderedJson &segmentJson : json->toArray()) {
        if (!segmentJson.isArray()) {
            // Counts once, whatever the entry held. The text [[[4,52],["x",52]],7] yields one
            // segment with one point and a count of 2.
            ++leftOut;
            continue;
        }
        TrackSegment segment;
        segment.reserve(std::size_t(segmentJson.size()));
        for (const OrderedJson &pointJson : segmentJson.toArray()) {
            bool usable = pointJson.isArray();
            TrackPosition point;
            if (usable) {
                for (const OrderedJson &n : pointJson.toArray()) {
                    // One bad entry discards the whole point, since dropping just that number
                    // would shift the others into the wrong place.
                    if (!n.isNumber() || !std::isfinite(n.toDouble())) {
                        usable = false;
                        break;
                    }
                    point.push_back(n.toDouble());
                }
            }
            if (!usable) {
                ++leftOut;
                continue;
            }
            // The length is not checked: a point with fewer than two numbers is kept here and
            // passed over by breadcrumbsLength.
            segment.push_back(std::move(point));
        }
        track.push_back(std::move(segment));
    }
    // Written on success too, so that a text left from an earlier call is cleared.
    if (error)
        *error = leftOut ? QStringLiteral("%1 malformed segments or points left out").arg(leftOut) : QString();
    return track;
}

double breadcrumbsLength(const RecordedTrack &segments)
{
    double total = 0;
    for (const TrackSegment &segment : segments) {
        // Starts anew with each segment, so the gap between two segments adds nothing to the
        // length.
        const TrackPosition *previous = nullptr;
        for (const TrackPosition &p : segment) {
            // Not a position (short, or off the globe after corruption): it would make the sum NaN.
            if (p.size() < 2 || !isValidLatLng(p[1], p[0]))
                continue;
            // Points store longitude first, while the distance takes latitude first, hence index 1
            // before 0. When a point was skipped, the distance runs straight between its usable
            // neighbours.
            if (previous)
                total += haversineDistance((*previous)[1], (*previous)[0], p[1], p[0]);
            previous = &p;
        }
    }
    return total;
}

}  // namespace qf
