// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"

namespace qf {

// Settles what the web engine reads once, when it starts: WebRTC sends no UDP of its own (only
// through a proxy, of which there is none), since peer connections pass no request interceptor
// and the chart must reach loopback alone. Call before the first web view or profile is made;
// other engine flags already set are kept. Idempotent.
QF_APP_EXPORT void prepareWebEngineForChart();

}  // namespace qf
