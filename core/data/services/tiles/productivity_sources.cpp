// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/productivity_sources.h"

namespace qf {

QString ProductivitySources::cacheSignature() const { return {}; }

}  // namespace qf
