// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/tile_decoder.h"

#include <array>

namespace qf {

// Declares two constant colour tables whose sizes, 215 and 255, are part of their types.
extern const std::array<ColorMapEntry, 215> kSstColorMap;
extern const std::array<ColorMapEntry, 255> kChlColorMap;

}  // namespace qf
