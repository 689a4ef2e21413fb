// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QIcon;
class QImage;
class QPainter;

namespace qf::kitpaint {

// A box shadow's blur radius as a Gaussian sigma.
double sigmaForBlurRadius(double blurRadius);

// Gaussian-like blur (three box passes) of a premultiplied ARGB image, in place.
void blurImage(QImage &image, double sigma);

// A soft shadow of a rounded rectangle, drawn under where the rectangle will be painted.
void paintBoxShadow(QPainter &p, const QRectF &rect, double cornerRadius, const QColor &color,
                    QPointF offset, double blurRadius);

// The surface of a bottom sheet or bar filling rect: a shadow fading in over the top shadowBand
// (to shadowAlpha), then the card surface with its top corners rounded and its border.
void paintSheetSurface(QPainter &p, const QRectF &rect, double cornerRadius, double shadowBand, int shadowAlpha);

// A rounded rectangle filled with color and no outline, antialiased; the painter keeps that
// pen, brush and hint for what it paints next.
void fillRoundedRect(QPainter &p, const QRectF &rect, double cornerRadius, const QColor &color);

// A monochrome icon painted in one colour.
void paintTintedIcon(QPainter &p, const QIcon &icon, const QRectF &rect, const QColor &color, bool mirrored = false);

}  // namespace qf::kitpaint
