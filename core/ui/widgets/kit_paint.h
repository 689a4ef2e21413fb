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

// A monochrome icon painted in one colour.
void paintTintedIcon(QPainter &p, const QIcon &icon, const QRectF &rect, const QColor &color);

}  // namespace qf::kitpaint
