// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/upstream_allow_list.h"

#include "core/utils/build_settings.h"

#include <QUrl>

namespace qf {

namespace {

// Decides which upstream URLs may be fetched by matching them against two sets: exact "host:port"
// keys and bare hosts that match on any port. allows() rebuilds the key from the URL it is given,
// so adding and looking up must use the same lower-casing and the same default port, 443 for https
// and 80 for http. The scheme is not part of the key, so an origin stored as "h:443" matches any
// web URL on that port.
int effectivePort(const QUrl &url)
{
    const int port = url.port(-1);
    if (port >= 0)
        return port;
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

UpstreamAllowList UpstreamAllowList::fromBuildSettings(const QStringList &extraHosts)
{
    static constexpr const char *kTileHosts[] = {
        build::kHostTemperature, build::kHostChlorophyll, build::kHostGoesEast, build::kHostGoesWest,
        build::kHostVisibility, build::kHostSeaLevel, build::kHostMixedLayer, build::kHostSalinityRtofs,
        build::kHostSalinity, build::kHostOxygen, build::kHostCurrents, build::kHostAggregation,
        build::kHostTerrain, build::kHostImagery, build::kHostBathymetry, build::kHostDepthContours,
        build::kMapApiHost,  // zone-line vector tiles also pass through the proxy
    };
    UpstreamAllowList list;
    for (const char *host : kTileHosts)
        list.addOrigin(QUrl(QString::fromUtf8(host)));
    for (const QString &extra : extraHosts)
        list.addHost(extra);
    return list;
}

void UpstreamAllowList::addOrigin(const QUrl &url)
{
    // An unusable origin is dropped without a signal; the caller gets no result to check.
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty())
        return;
    m_hostPorts.insert(url.host().toLower() + QLatin1Char(':') + QString::number(effectivePort(url)));
}

bool UpstreamAllowList::addHost(const QString &hostOrHostPort)
{
    // Parse it as the authority of a URL so that the host rules are the URL's own.
    const QUrl url(QStringLiteral("http://") + hostOrHostPort.trimmed() + QLatin1Char('/'), QUrl::StrictMode);
    // The added slash must be the whole path. "h/x" parses with path "/x/" and "h?q" with an empty
    // path, so both are refused, as is "user@h".
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.path() != QLatin1String("/"))
        return false;
    const QString host = url.host().toLower();
    // Only a port written in the entry narrows it: "h:8080" goes to the exact set, "h" to the
    // any-port set.
    if (url.port(-1) >= 0)
        m_hostPorts.insert(host + QLatin1Char(':') + QString::number(url.port()));
    else
        m_anyPortHosts.insert(host);
    return true;
}

bool UpstreamAllowList::allows(const QUrl &url) const
{
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty())
        return false;
    const QString host = url.host().toLower();
    return m_anyPortHosts.contains(host)
        || m_hostPorts.contains(host + QLatin1Char(':') + QString::number(effectivePort(url)));
}

bool UpstreamAllowList::allows(const QString &url) const { return allows(QUrl(url)); }

}  // namespace qf
