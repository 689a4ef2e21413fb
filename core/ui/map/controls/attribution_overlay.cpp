// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/attribution_overlay.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/follow_resizes.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/tap_area.h"
#include "core/utils/build_settings.h"

#include <QDesktopServices>
#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// In plain pixels: place() subtracts it without passing it through AppScale, unlike the row's
// height.
constexpr int kRightInset = 8;

}  // namespace

// The map feedback link has to stay last, because the constructor keeps the last label it makes as
// the one to translate again.
QList<AttributionOverlay::Link> AttributionOverlay::links(const AppLocalizations &texts)
{
    return {
        {QString::fromUtf8(build::kCreditLabel), QUrl(QString::fromUtf8(build::kWebsiteUrl))},
        {QStringLiteral("©Mapbox"), QUrl(QStringLiteral("https://www.mapbox.com/about/maps/"))},
        {QStringLiteral("©OpenStreetMap"), QUrl(QStringLiteral("http://www.openstreetmap.org/about/"))},
        {texts.attributionImproveMap(), QUrl(QStringLiteral("https://www.mapbox.com/map-feedback/#/-74.5/40/10"))},
    };
}

// An empty opener is replaced here by the desktop's handler, so the tap callbacks can call
// m_opener without testing it.
AttributionOverlay::AttributionOverlay(QWidget *stack, UrlOpener opener)
    : QWidget(stack), m_opener(opener ? std::move(opener) : UrlOpener([](const QUrl &url) {
                                            return QDesktopServices::openUrl(url);
                                        }))
{
    setObjectName(QStringLiteral("attributionOverlay"));
    const ScaleContext ctx = ScaleContext::from(stack);
    TextStyle style;
    style.fontSize = AppScale::of(ctx, 8);
    style.weight = 400;
    style.color = QColor(0, 0, 0, 102);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QList<Link> all = links(kitTexts(this));
    for (const Link &link : all) {
        // Copied for the callback, as the list it comes from is gone once the constructor returns.
        const QUrl url = link.url;
        auto *area = new TapArea(this, [this, url] {
            // A URL nothing can open is left alone.
            if (url.isValid())
                m_opener(url);
        });
        area->setObjectName(link.label);
        area->setCursor(Qt::PointingHandCursor);
        auto *l = new QHBoxLayout(area);
        l->setContentsMargins(4, 0, 0, 0);
        auto *text = new KitText(link.label, style, area, TextBlock::Mode::Elide, Qt::AlignLeft | Qt::AlignBottom);
        // The label would otherwise take the press itself; this way it lands on the tap area
        // around it.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addWidget(text);
        row->addWidget(area, 0, Qt::AlignBottom);
        m_feedbackText = text;  // the last link is the only one in the reader's language
    }
    followKitTexts(this, [this](const AppLocalizations &texts) {
        m_feedbackText->setText(texts.attributionImproveMap());
        // A translated label has another width, and the row is anchored at its right end, so its
        // left edge has to be worked out again.
        place();
    });
    if (stack)
        followResizes(stack, this, [this] { place(); });
    place();
}

// Anchors the row at the bottom right. With a stack of 800 by 600, no safe insets, links 300 wide
// and a height of 20, right is 792 and the row sits at x = 492, y = 580. On a stack too narrow for
// the links the width shrinks to the space left, down to zero but not below.
void AttributionOverlay::place()
{
    const QWidget *stack = parentWidget();
    if (!stack)
        return;
    const ScaleContext ctx = ScaleContext::from(this);
    const int height = int(std::ceil(AppScale::of(ctx, 20)));
    const int bottom = int(ctx.safeArea.bottom());
    const int left = int(ctx.safeArea.left());
    const int right = stack->width() - int(ctx.safeArea.right()) - kRightInset;
    // Only as wide as the links, so the chart beside them keeps its pointer events.
    const int width = std::min(sizeHint().width(), std::max(0, right - left));
    setGeometry(right - width, stack->height() - bottom - height, width, height);
}

}  // namespace qf
