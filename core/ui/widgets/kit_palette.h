// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

// The colours of the interface kit that carry a meaning (ARGB).
namespace qf::palette {

inline constexpr QRgb kInk = 0xFF1A1A1A;          // text and controls
inline constexpr QRgb kGrey = 0xFF666666;         // secondary text
inline constexpr QRgb kBrand = 0xFF043484;        // selection, focus, active
inline constexpr QRgb kDestructive = 0xFFD32F2F;  // destructive actions
inline constexpr QRgb kActiveGreen = 0xFF34C759;  // an active identity
inline constexpr QRgb kPageBackground = 0xFFF9F7EF;
inline constexpr QRgb kCardSurface = 0xFFFEFDF9;
inline constexpr QRgb kCardBorder = 0xFFEEEAE0;
inline constexpr QRgb kDivider = 0xFFF5F5F5;
inline constexpr QRgb kSystemBlue = 0xFF007AFF;

inline QColor color(QRgb argb) { return QColor::fromRgba(argb); }
inline QColor withAlpha(QRgb argb, int alpha)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlpha(alpha);
    return c;
}
inline QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

}  // namespace qf::palette
