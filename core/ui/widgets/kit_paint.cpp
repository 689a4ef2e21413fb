// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/kit_paint.h"

#include "core/ui/widgets/kit_palette.h"

#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qf::kitpaint {

namespace {

// One horizontal box pass of radius r over every row of a premultiplied ARGB32 image.
void boxPass(QImage &img, int r, bool horizontal)
{
    const int w = img.width();
    const int h = img.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    std::vector<quint32> line(len);
    for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> quint32 & {
            return horizontal ? reinterpret_cast<quint32 *>(img.scanLine(l))[i]
                              : reinterpret_cast<quint32 *>(img.scanLine(i))[l];
        };
        // The pass writes back into the same pixels, so it reads from a copy; otherwise the window
        // would average values that are already blurred.
        for (int i = 0; i < len; ++i)
            line[i] = px(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Positions beyond the ends count as transparent, so content at the image's edge fades
            // out there.
            if (i < 0 || i >= len)
                return;
            const quint32 v = line[i];
            for (int c = 0; c < 4; ++c)
                sum[c] += sign * int((v >> (8 * c)) & 0xff);
        };
        // Fills the window for pixel 0; from there on it is only shifted, so the cost per pixel
        // does not grow with r.
        for (int i = -r; i <= r; ++i)
            add(i, 1);
        // The divisor stays the full window width at the ends too: with r = 2 the first pixel of
        // an opaque line sums 3 of 5 and gets 255 * 3 / 5 = 153.
        const int n = 2 * r + 1;
        for (int i = 0; i < len; ++i) {
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= quint32(std::clamp(sum[c] / n, 0, 255)) << (8 * c);
            px(i) = out;
            // Moves the window on by one: at i = 3 with r = 2 it drops 1 and takes in 6, leaving 2
            // to 6 for the next pixel.
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    }
}

}  // namespace

double sigmaForBlurRadius(double blurRadius)
{
    // A radius of 10 gives 6.27; zero or less gives 0, which blurImage takes as nothing to do.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

void blurImage(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    // Averaging the channels separately is right only when colour is premultiplied by alpha. Any
    // other format is converted, so the caller's image may come back in a new format.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this radius approximate a Gaussian of the given sigma.
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // For sigma 8, r is (16.03 - 1) / 2 rounded, so 8, and each box is 17 pixels wide.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, r, true);
        boxPass(image, r, false);
    }
}

void paintBoxShadow(QPainter &p, const QRectF &rect, double cornerRadius, const QColor &color,
                    QPointF offset, double blurRadius)
{
    if (color.alpha() == 0 || rect.isEmpty())
        return;
    const double sigma = sigmaForBlurRadius(blurRadius);
    // Room for the blur to run out: radius 10 gives sigma 6.27 and a margin of 19, while at scale
    // 1 three passes with r = 6 reach 18 pixels.
    const double margin = std::ceil(sigma * 3);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSizeF logical(rect.width() + 2 * margin, rect.height() + 2 * margin);
    QImage img((logical * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return;
    img.fill(Qt::transparent);
    {
        // The block ends this painter before the image is blurred.
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(dpr, dpr);
        ip.setPen(Qt::NoPen);
        ip.setBrush(color);
        ip.drawRoundedRect(QRectF(margin, margin, rect.width(), rect.height()), cornerRadius, cornerRadius);
    }
    // The image is in device pixels, so the sigma has to be scaled as well.
    blurImage(img, sigma * dpr);
    // Set only now: earlier, the inner painter would have applied the ratio on top of its own
    // scale.
    img.setDevicePixelRatio(dpr);
    p.drawImage(rect.topLeft() + offset - QPointF(margin, margin), img);
}

void fillRoundedRect(QPainter &p, const QRectF &rect, double cornerRadius, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(rect, cornerRadius, cornerRadius);
}

void paintTintedIcon(QPainter &p, const QIcon &icon, const QRectF &rect, const QColor &color, bool mirrored)
{
    if (icon.isNull() || rect.isEmpty())
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize px = (rect.size() * dpr).toSize();
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter ip(&img);
        icon.paint(&ip, QRect(QPoint(0, 0), px));
        // Keeps the alpha the icon has drawn and replaces its colour, so antialiased edges survive
        // the tint.
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ip.fillRect(img.rect(), color);
    }
    if (mirrored)
        img = img.mirrored(true, false);
    img.setDevicePixelRatio(dpr);
    p.drawImage(rect.topLeft(), img);
}

void paintSheetSurface(QPainter &p, const QRectF &rect, double cornerRadius, double shadowBand, int shadowAlpha)
{
    const double r = cornerRadius;
    p.setRenderHint(QPainter::Antialiasing);
    // The surface starts below the shadow band: of a rect 60 high with a band of 10, the lower 50
    // are card.
    const QRectF box = rect.adjusted(0, shadowBand, 0, 0);
    QLinearGradient shade(0, rect.top(), 0, rect.top() + shadowBand);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, shadowAlpha));
    // Inset by the corner radius on both sides, since the surface's top edge is straight only
    // between the corners.
    p.fillRect(QRectF(rect.left() + r, rect.top(), box.width() - 2 * r, shadowBand), shade);
    QPainterPath shape;
    shape.moveTo(box.left(), box.bottom());
    shape.lineTo(box.left(), box.top() + r);
    // The box corner is the control point, so the rounding is a quadratic curve and not a circular
    // arc.
    shape.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
    shape.lineTo(box.right() - r, box.top());
    shape.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
    shape.lineTo(box.bottomRight());
    shape.closeSubpath();
    p.fillPath(shape, palette::color(palette::kCardSurface));
    p.setPen(QPen(palette::color(palette::kCardBorder), 1));
    p.drawPath(shape);
}

}  // namespace qf::kitpaint
