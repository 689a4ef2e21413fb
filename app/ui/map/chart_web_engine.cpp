// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/chart_web_engine.h"

#include <QByteArray>
#include <QtGlobal>

namespace qf {

// Adds the WebRTC policy to the Chromium flags in the process environment, after a space when
// other flags are there; a second call finds it and changes nothing.
void prepareWebEngineForChart()
{
    static constexpr char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    static const QByteArray kPolicy = QByteArrayLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
    QByteArray flags = qgetenv(kFlagsVariable);
    if (flags.contains(kPolicy))
        return;
    if (!flags.isEmpty())
        flags.append(' ');
    flags.append(kPolicy);
    qputenv(kFlagsVariable, flags);
}

}  // namespace qf
