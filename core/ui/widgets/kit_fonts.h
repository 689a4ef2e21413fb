// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qf {

// The bundled RobotoMono family, registered with the font database on first use. Falls back to
// the system's monospace family if the bundled files cannot be registered.
QString monoFontFamily();

}  // namespace qf
