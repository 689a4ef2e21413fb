// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/location_platform.h"

namespace qf {

LocationPlatform::~LocationPlatform() = default;

}  // namespace qf
