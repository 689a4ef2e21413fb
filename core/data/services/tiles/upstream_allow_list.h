// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QUrl;

namespace qf {

// The upstream hosts the tile proxy may fetch from. Without it any program or web page that
// finds the proxy's port could make the application fetch arbitrary addresses and fill its
// cache. Only http and https URLs pass. An entry "host:port" allows that origin; an entry
// "host" allows that host on any port. Host names compare case-insensitively.
class UpstreamAllowList {
public:
    UpstreamAllowList() = default;

    // The tile hosts of the build settings (each with its scheme's port when it names none),
    // plus the extra entries.
    static UpstreamAllowList fromBuildSettings(const QStringList &extraHosts = {});

    // Adds "host" or "host:port"; false (and nothing added) when it is neither.
    bool addHost(const QString &hostOrHostPort);
    void addOrigin(const QUrl &url);

    bool allows(const QUrl &url) const;
    bool allows(const QString &url) const;

private:
    QSet<QString> m_hostPorts;  // "host:port"
    QSet<QString> m_anyPortHosts;
};

}  // namespace qf
