// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes through the GPX reader, as a file's bytes (in whatever encoding they declare) and
// as UTF-8 text. A document it accepts must hold only what the reader promises: finite
// positions, names that are never empty, routes of two or more points; a refusal must say why.
// The same text as a title must give a document that the reader accepts again.
#include "core/data/models/map_annotation.h"
#include "core/data/services/sharing/gpx_exporter.h"
#include "core/data/services/sharing/gpx_importer.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const qf::GpxWaypoint &w)
{
    if (!std::isfinite(w.latitude) || !std::isfinite(w.longitude) || w.name.isEmpty() || w.name != w.name.trimmed())
        std::abort();
}

void checkParsed(const std::optional<qf::GpxData> &parsed, const QString &error)
{
    if (!parsed) {
        if (error.isEmpty())
            std::abort();
        return;
    }
    for (const qf::GpxWaypoint &w : parsed->waypoints)
        check(w);
    for (const auto &route : parsed->routes) {
        if (route.size() < 2)
            std::abort();
        for (const qf::GpxWaypoint &w : route)
            check(w);
    }
    if (parsed->isEmpty() != (parsed->waypoints.isEmpty() && parsed->routes.isEmpty()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    checkParsed(qf::GpxImporter::parse(bytes, &error), error);
    const QString text = QString::fromUtf8(bytes);
    error.clear();
    checkParsed(qf::GpxImporter::parse(text, &error), error);

    const qf::MapAnnotation titled{QStringLiteral("1.000, 2.000"), text, {2, 1}};
    const auto again = qf::GpxImporter::parse(qf::GpxExporter::generateWaypointsGpx({titled}).toUtf8());
    if (!again || again->waypoints.size() != 1)
        std::abort();
    return 0;
}
