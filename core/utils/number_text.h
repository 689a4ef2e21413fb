// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qf {

// The text of a real number in URLs, cache keys, stored texts and page calls: the shortest
// decimal that reads back as the same double, laid out as JavaScript's String(x) does, with
// ".0" added to whole numbers written without an exponent ("32.0", "0.001", "1e-7", "1e+21").
// -0 gives "0.0"; NaN and the infinities give "NaN", "Infinity" and "-Infinity".
QString formatNumber(double value);

// Same text as UTF-8 bytes, for writers that build byte buffers.
QByteArray formatNumberUtf8(double value);

}  // namespace qf
