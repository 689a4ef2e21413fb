// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/ui/map/recording_map_surface.h"

#include "core/utils/number_text.h"

namespace qf::test {

namespace {

// Turns each surface call into one line of text in log, so a test can compare calls, their order
// and their arguments as plain strings. The small formatters give every argument a fixed spelling,
// with "none" for an absent optional. QCoro tasks start eagerly, so the line is in the log as soon
// as the call is made, even if the caller has not awaited it. Source pushes also keep their data
// in sources, and one source can be held at builderLineGate.
QString num(double v) { return formatNumber(v); }
QString opt(const std::optional<double> &v) { return v ? formatNumber(*v) : QStringLiteral("none"); }
QString opt(const std::optional<QString> &v) { return v ? *v : QStringLiteral("none"); }
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// "3 features" for a collection, the geometry type for a feature.
QString summary(const OrderedJson &data)
{
    // A collection is reduced to its size, so an emptied source logs "0 features" while a drawn
    // line logs its geometry type, such as "LineString".
    if (data[u"type"].toString() == QLatin1String("FeatureCollection"))
        return QString::number(data[u"features"].size()) + QStringLiteral(" features");
    return data[u"geometry"][u"type"].toString();
}

}  // namespace

int RecordingMapSurface::count(const QString &prefix) const
{
    int n = 0;
    // The match is on the start of the line, so "setPitch" also counts setPitchEnabled lines; pass
    // "setPitch(" to count one method alone. An empty prefix counts the whole log.
    for (const QString &line : log)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

QCoro::Task<void> RecordingMapSurface::flyTo(double lng, double lat, std::optional<double> zoom, int durationMs)
{
    log << QStringLiteral("flyTo(%1, %2, %3, %4)").arg(num(lng), num(lat), opt(zoom)).arg(durationMs);
    co_return;
}

QCoro::Task<void> RecordingMapSurface::setSourceData(QString sourceId, OrderedJson data)
{
    log << QStringLiteral("setSourceData(%1, %2)").arg(sourceId, summary(data));
    // Logged and stored before the wait below, so a test can look at the pushed data while the
    // call is still held. A later push to the same id replaces the earlier data.
    sources.insert(sourceId, data);
    if (sourceId == QLatin1String("route-builder-source"))
        co_await builderLineGate.wait();
}

QCoro::Task<void> RecordingMapSurface::fitBounds(int durationMs, double west, double south, double east,
                                                 double north)
{
    log << QStringLiteral("fitBounds(%1, %2, %3, %4, %5)").arg(durationMs).arg(num(west), num(south), num(east), num(north));
    co_return;
}

QCoro::Task<std::optional<QString>> RecordingMapSurface::queryRouteAt(double lng, double lat)
{
    log << QStringLiteral("queryRouteAt(%1, %2)").arg(num(lng), num(lat));
    // The answer is copied, so it stays in place for repeated queries until the test changes it.
    co_return routeAnswer;
}

QCoro::Task<void> RecordingMapSurface::hoverAtScreen(double x, double y)
{
    log << QStringLiteral("hoverAtScreen(%1, %2)").arg(num(x), num(y));
    co_return;
}

QCoro::Task<void> RecordingMapSurface::setDataRaster(QString url, double maxZoom, bool replaceImmediately,
                                                     bool isTrueColor, bool isClarity)
{
    // All five strings go in through one arg call. Chained calls would rescan the inserted url and
    // could take an escape such as %2F for the marker %2.
    log << QStringLiteral("setDataRaster(%1, %2, %3, %4, %5)")
               .arg(url, num(maxZoom), flag(replaceImmediately), flag(isTrueColor), flag(isClarity));
    co_return;
}

QCoro::Task<void> RecordingMapSurface::setDataContours(std::optional<QString> url, std::optional<OrderedJson> filter)
{
    // The filter is logged as its full JSON, not summarised, so a test can compare it exactly.
    log << QStringLiteral("setDataContours(%1, %2)")
               .arg(opt(url), filter ? filter->toJsonString() : QStringLiteral("none"));
    co_return;
}

QCoro::Task<void> RecordingMapSurface::setCurrents(std::optional<QString> urlTemplate)
{
    log << QStringLiteral("setCurrents(%1)").arg(opt(urlTemplate));
    co_return;
}

QCoro::Task<std::optional<double>> RecordingMapSurface::getZoom()
{
    log << QStringLiteral("getZoom()");
    co_return zoomAnswer;
}

QCoro::Task<void> RecordingMapSurface::setTerrain(bool enabled)
{
    log << QStringLiteral("setTerrain(%1)").arg(flag(enabled));
    co_return;
}

QCoro::Task<void> RecordingMapSurface::setPitch(int durationMs, double pitch)
{
    log << QStringLiteral("setPitch(%1, %2)").arg(durationMs).arg(num(pitch));
    co_return;
}

QCoro::Task<void> RecordingMapSurface::setUserLocation(std::optional<double> heading, double lng, double lat)
{
    log << QStringLiteral("setUserLocation(%1, %2, %3)").arg(opt(heading), num(lng), num(lat));
    co_return;
}

QCoro::Task<void> RecordingMapSurface::setPitchEnabled(bool enabled)
{
    log << QStringLiteral("setPitchEnabled(%1)").arg(flag(enabled));
    co_return;
}

QCoro::Task<void> RecordingMapSurface::clearDataRaster()
{
    log << QStringLiteral("clearDataRaster()");
    co_return;
}

QCoro::Task<void> RecordingMapSurface::setOverlayContours(QList<OverlayContour> overlays)
{
    // The whole set becomes one array on one line, keeping the order given; an empty set logs as
    // [].
    OrderedJson::Array list;
    for (const OverlayContour &o : overlays)
        list.push_back(o.toJson());
    log << QStringLiteral("setOverlayContours(%1)").arg(OrderedJson(std::move(list)).toJsonString());
    co_return;
}

}  // namespace qf::test
