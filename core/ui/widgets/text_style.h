// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;
class QRectF;

namespace qf {

struct TextShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;  // as in a box shadow: sigma = 0.577 * radius + 0.5

    bool operator==(const TextShadow &) const = default;
};

// A text style whose unset fields are left to the surrounding style. Sizes are logical pixels;
// the line height is a multiple of the font size, the letter spacing plain logical pixels.
struct TextStyle {
    std::optional<double> fontSize;
    std::optional<int> weight;  // 100 to 900
    std::optional<QColor> color;
    std::optional<bool> italic;
    std::optional<double> height;
    std::optional<double> letterSpacing;
    std::optional<QString> family;
    bool underline = false;
    std::optional<QColor> underlineColor;
    QList<TextShadow> shadows;

    bool operator==(const TextStyle &) const = default;

    // Fields set in over replace ours.
    TextStyle merged(const TextStyle &over) const;
    TextStyle withColor(const QColor &c) const;
    TextStyle withSize(double px) const;
    TextStyle withWeight(int w) const;
    TextStyle withHeight(double h) const;
    TextStyle withLetterSpacing(double px) const;

    // The font for this style on top of base; the size is in logical pixels whatever the screen.
    QFont font(const QFont &base = QFont()) const;
    QColor colorOr(const QColor &fallback) const { return color.value_or(fallback); }
    // Height of one line in logical pixels.
    double lineHeight(const QFont &base = QFont()) const;
};

// Lays out and paints text in a style: wrapped to a width, or one line cut with an ellipsis.
struct TextBlock {
    enum class Mode { Wrap, Elide };

    static QSizeF measure(const QString &text, const TextStyle &style, double maxWidth, Mode mode,
                          const QFont &base = QFont());
    static void paint(QPainter &p, const QRectF &rect, const QString &text, const TextStyle &style,
                      Qt::Alignment align, Mode mode, const QColor &fallbackColor = Qt::black,
                      const QFont &base = QFont());
};

}  // namespace qf
