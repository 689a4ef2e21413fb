// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/native_map_controller.h"

namespace qf {

NativeMapController::~NativeMapController() = default;

}  // namespace qf
