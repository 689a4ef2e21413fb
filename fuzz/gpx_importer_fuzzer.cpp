// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, read as UTF-8 text, through the GPX reader. A document it accepts must hold only
// what the reader promises: finite positions, names that are never empty, routes of two or
// more points; a refusal must say why.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto parsed = qf::GpxImporter::parse(text, &error);
    if (!parsed) {
        if (error.isEmpty())
            std::abort();
        return 0;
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
    return 0;
}
