// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/app_scale.h"

#include <QColor>
#include <QMarginsF>

#include <optional>

class QPainter;
class QRectF;

namespace qf {

// Styles of text drawn straight over the chart: monospace, legible on any chart colour.
class InfoTextStyle {
public:
    struct Options {
        std::optional<double> fontSize;  // default of(15)
        int fontWeight = 500;
        std::optional<QList<TextShadow>> shadows;  // default: one white glow, blur 10
    };

    // Black RobotoMono with a white glow.
    static TextStyle of(const ScaleContext &c, const Options &options);
    static TextStyle of(const ScaleContext &c) { return of(c, Options{}); }
    // RobotoMono with exactly these values.
    static TextStyle mono(const QColor &color, double fontSize, std::optional<int> fontWeight = std::nullopt,
                          std::optional<double> height = std::nullopt);

    // The pill behind short read-outs: white at alpha 128, corner radius 3 (not scaled).
    static constexpr double kPillRadius = 3;
    static QColor pillColor() { return QColor(255, 255, 255, 128); }
    static void paintPill(QPainter &p, const QRectF &rect);
    static QMarginsF pillPadding(const ScaleContext &c);
};

}  // namespace qf
