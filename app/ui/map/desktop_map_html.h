// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"
#include "core/ui/map/surface/map_basemap_config.h"

#include <QString>

namespace qf {

// The chart page's style sheet.
QF_APP_EXPORT QString desktopMapCss();

// The chart page as one HTML text, to be loaded with the base URL "http://127.0.0.1/". It loads
// the map library from settings.cdnHost, carries the boot object for proxy (the tile-proxy base
// URL) and runs the page script, whose functions the app calls by name and which reports on the
// "quillfin" channel.
QF_APP_EXPORT QString buildDesktopMapHtml(const QString &proxy,
                                          const MapVendorSettings &settings = MapVendorSettings::fromBuildSettings());

}  // namespace qf
