// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX reader and writers from the command line:
//   gpx-tool read FILE
//       prints {"waypoints":[{"lat","lon","name"}, ...],"routes":[[{"lat","lon","name"}, ...], ...]}
//   gpx-tool write waypoints|route|routes|track IN.json
//       prints the document for points given as [{"title","lat","lon"}, ...] (a list of such
//       lists for routes), or for a track given as stored: [[[lon, lat], ...], ...]
// Errors go to standard error with exit status 1; a wrong command line gives status 2.
#include "core/data/models/map_annotation.h"
#include "core/data/services/location/breadcrumb_codec.h"
#include "core/data/services/sharing/gpx_exporter.h"
#include "core/data/services/sharing/gpx_importer.h"
#include "core/utils/ordered_json.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace qf;

// Returns 1 so that a caller can report and leave in one statement, as in "return fail(error)".
int fail(const QString &message)
{
    std::fprintf(stderr, "gpx-tool: %s\n", qPrintable(message));
    return 1;
}

int usage()
{
    std::fputs("usage: gpx-tool read FILE\n"
               "       gpx-tool write waypoints|route|routes|track IN.json\n",
               stderr);
    return 2;
}

// The byte count alone proves little, since stdout is buffered and a full disk may show up only
// when the buffer is written out. The flush brings such an error forward while the exit status can
// still reflect it.
bool print(const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size())
        && std::fflush(stdout) == 0;
}

// The text goes out under "name", while points() requires "title", so the output of read cannot be
// passed to write unchanged.
OrderedJson toJson(const GpxWaypoint &w)
{
    return OrderedJson::object({{"lat", w.latitude}, {"lon", w.longitude}, {"name", w.name}});
}

int read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    QString error;
    const auto data = GpxImporter::parse(file.readAll(), &error);
    if (!data)
        return fail(error);
    OrderedJson::Array waypoints;
    for (const GpxWaypoint &w : data->waypoints)
        waypoints.push_back(toJson(w));
    // Each route becomes its own inner array, so the grouping and order of the parsed routes are
    // kept, and a route without points appears as [].
    OrderedJson::Array routes;
    for (const auto &route : data->routes) {
        OrderedJson::Array points;
        for (const GpxWaypoint &w : route)
            points.push_back(toJson(w));
        routes.emplace_back(std::move(points));
    }
    const OrderedJson out = OrderedJson::object({{"waypoints", std::move(waypoints)}, {"routes", std::move(routes)}});
    return print(out.toJson() + '\n') ? 0 : fail(QStringLiteral("cannot write the output"));
}

// All or nothing: the first unsuitable entry sets *error and discards the points gathered so far.
// An empty list is accepted and gives an empty vector, which differs from nullopt.
std::optional<std::vector<MapAnnotation>> points(const OrderedJson &list, QString *error)
{
    if (!list.isArray()) {
        *error = QStringLiteral("expected a list of points");
        return std::nullopt;
    }
    std::vector<MapAnnotation> out;
    for (const OrderedJson &p : list.toArray()) {
        // The object test comes first, so the lookups by key run only on objects. Numbers written
        // as text, such as "lat": "47.5", are refused.
        if (!p.isObject() || !p[u"lat"].isNumber() || !p[u"lon"].isNumber() || !p[u"title"].isString()) {
            *error = QStringLiteral("a point needs \"title\" (text), \"lat\" and \"lon\" (numbers): %1")
                         .arg(p.toJsonString());
            return std::nullopt;
        }
        const double lat = p[u"lat"].toDouble();
        const double lon = p[u"lon"].toDouble();
        // Mind the two orders: coordinateId takes latitude first, GeoJsonPoint longitude first. A
        // point with lat 47.5 and lon 8.25 is stored as GeoJsonPoint{8.25, 47.5}.
        out.push_back({MapAnnotation::coordinateId(lat, lon), p[u"title"].toString(), GeoJsonPoint{lon, lat}});
    }
    return out;
}

// Expects kind to be one of the four words that main checks; any other word would end up in the
// last branch and be written as waypoints. The document is printed only at the very end, so input
// that is refused leaves standard output empty.
int write(const QString &kind, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray input = file.readAll();
    QString error;
    QString document;
    if (kind == u"track") {
        const auto track = decodeBreadcrumbs(QString::fromUtf8(input), &error);
        if (!track)
            return fail(error);
        // The decoder can succeed and still leave a message. It is passed on as a warning: the
        // track is written and the status stays 0. Standard error keeps it out of the document.
        if (!error.isEmpty())
            std::fprintf(stderr, "gpx-tool: %s\n", qPrintable(error));
        document = GpxExporter::generateTrackGpx(*track);
    } else {
        const auto json = OrderedJson::parse(input, &error);
        if (!json)
            return fail(QStringLiteral("%1 is not JSON: %2").arg(path, error));
        if (kind == u"routes") {
            if (!json->isArray())
                return fail(QStringLiteral("expected a list of routes"));
            std::vector<std::vector<MapAnnotation>> routes;
            // The input is one level deeper here, and each inner list goes through points(). One
            // bad point in one route fails the whole command, so no partial set of routes is
            // written.
            for (const OrderedJson &route : json->toArray()) {
                auto list = points(route, &error);
                if (!list)
                    return fail(error);
                routes.push_back(std::move(*list));
            }
            document = GpxExporter::generateRoutesGpx(routes);
        } else {
            auto list = points(*json, &error);
            if (!list)
                return fail(error);
            // Both kinds take the same flat list of points; only the exporter call differs.
            document = kind == u"route" ? GpxExporter::generateRouteGpx(*list) : GpxExporter::generateWaypointsGpx(*list);
        }
    }
    return print(document.toUtf8()) ? 0 : fail(QStringLiteral("cannot write the output"));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program name, so args[0] is the command and the sizes below count only what the
    // user typed.
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == u"read")
        return read(args[1]);
    static const QStringList kinds = {QStringLiteral("waypoints"), QStringLiteral("route"), QStringLiteral("routes"),
                                      QStringLiteral("track")};
    // The size is tested before the elements are read, which keeps the indexing within the list.
    // Extra words are not ignored: they fail both tests and lead to usage().
    if (args.size() == 3 && args[0] == u"write" && kinds.contains(args[1]))
        return write(args[1], args[2]);
    return usage();
}
