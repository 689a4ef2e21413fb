// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/gpx_exporter.h"

#include "core/data/models/map_annotation.h"
#include "core/utils/number_text.h"

namespace qf {

namespace {

// Builds GPX text by appending to one string: the header, then waypoints, routes or a track, then
// the footer. The header leaves the gpx element open, so each generator must end with the footer.
// Points pass through appendPoint(), which escapes their titles, while track positions carry
// coordinates only.
constexpr QLatin1StringView kHeader(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"Quillfin\" xmlns=\"http://www.topografix.com/GPX/1/1\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n");
constexpr QLatin1StringView kFooter("</gpx>\n");

// Both values go in as attributes with a leading blank, so the result can directly follow an
// element name.
QString latLon(double lat, double lon)
{
    return QStringLiteral(" lat=\"") + formatNumber(lat) + QStringLiteral("\" lon=\"") + formatNumber(lon)
           + QLatin1Char('"');
}

// wpt at indentation 2, rtept at indentation 4.
void appendPoint(QString &out, const MapAnnotation &point, QLatin1StringView element, QLatin1StringView indent)
{
    out += indent + QLatin1Char('<') + element + latLon(point.lat(), point.lng()) + QStringLiteral(">\n");
    out += indent + QStringLiteral("  <name>") + GpxExporter::escapeXml(point.title) + QStringLiteral("</name>\n");
    out += indent + QStringLiteral("</") + element + QStringLiteral(">\n");
}

void appendWaypoints(QString &out, const std::vector<MapAnnotation> &points)
{
    for (const MapAnnotation &p : points)
        appendPoint(out, p, QLatin1StringView("wpt"), QLatin1StringView("  "));
}

void appendRoute(QString &out, const std::vector<MapAnnotation> &points)
{
    out += QStringLiteral("  <rte>\n");
    for (const MapAnnotation &p : points)
        appendPoint(out, p, QLatin1StringView("rtept"), QLatin1StringView("    "));
    out += QStringLiteral("  </rte>\n");
}

}  // namespace

// Walks UTF-16 units and replaces markup characters: A & "B" becomes A &amp; &quot;B&quot;.
// Existing references are not recognised, so escaping twice turns &amp; into &amp;amp;.
QString GpxExporter::escapeXml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // Valid pairs are copied whole before the filter below, which drops any surrogate it
        // meets. Without this step, characters beyond U+FFFF, such as emoji, would vanish from
        // titles.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        // XML 1.0 has no way to write these, not even as references: a document holding one
        // opens in no reader, ours included.
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        switch (u) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

QString GpxExporter::generateWaypointsGpx(const std::vector<MapAnnotation> &points)
{
    QString out = kHeader;
    appendWaypoints(out, points);
    return out + kFooter;
}

// Each point appears twice, as a waypoint and as a route point. An empty list still gives an rte
// element, without points.
QString GpxExporter::generateRouteGpx(const std::vector<MapAnnotation> &points)
{
    QString out = kHeader;
    appendWaypoints(out, points);
    appendRoute(out, points);
    return out + kFooter;
}

QString GpxExporter::generateRoutesGpx(const std::vector<std::vector<MapAnnotation>> &routes)
{
    QString out = kHeader;
    // Two passes, because the GPX 1.1 schema wants every wpt before the first rte. A point shared
    // by two routes is written as a waypoint once for each.
    for (const auto &route : routes)
        appendWaypoints(out, route);
    for (const auto &route : routes)
        appendRoute(out, route);
    return out + kFooter;
}

QString GpxExporter::generateTrackGpx(const RecordedTrack &segments)
{
    QString out = kHeader;
    out += QStringLiteral("  <trk>\n    <name>Quillfin Track</name>\n");
    for (const TrackSegment &segment : segments) {
        if (segment.empty())
            continue;
        out += QStringLiteral("    <trkseg>\n");
        for (const TrackPosition &p : segment) {
            // Both coordinates are needed below, so shorter positions are skipped. A segment
            // holding only such positions still gives an empty trkseg.
            if (p.size() < 2)
                continue;
            // Positions hold longitude first, GPX names latitude first: [13.4, 52.5] becomes
            // lat="52.5" lon="13.4". Further numbers in a position are ignored.
            out += QStringLiteral("      <trkpt") + latLon(p[1], p[0]) + QStringLiteral("/>\n");
        }
        out += QStringLiteral("    </trkseg>\n");
    }
    out += QStringLiteral("  </trk>\n");
    return out + kFooter;
}

}  // namespace qf
