// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/layer_loading_indicator.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/follow_resizes.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace qf {

// Paints a thin bar whose length and opacity are each driven by their own animation from a count
// of running fetches. The listener hands each new count to onCount, which works out a target and
// restarts the length animation from the value now shown, or from zero when a burst begins. The
// constructor also applies the current count itself, so a burst already under way shows at once.
LayerLoadingIndicator::LayerLoadingIndicator(ValueNotifier<int> &inFlight, QWidget *stack)
    : QWidget(stack), m_progressAnimation(new QVariantAnimation(this)), m_opacityAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("layerLoadingIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_progressAnimation->setDuration(kAnimationMs);
    m_progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_opacityAnimation->setDuration(kAnimationMs);
    m_opacityAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_progressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toDouble();
        update();
    });
    connect(m_opacityAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        update();
    });
    if (stack)
        followResizes(stack, this, [this] { place(); });
    m_subscription = inFlight.addListener([this](const int &count) { onCount(count); });
    onCount(inFlight.value());
    place();
}

QColor LayerLoadingIndicator::trackColor() { return QColor(255, 255, 255, 16); }
QColor LayerLoadingIndicator::barColor() { return QColor(255, 255, 255, 110); }

// Progress is the share of the burst's peak that is done, mapped to 0.15 up to 1. With a peak of
// 10 and 4 left it is 0.6 * 0.85 + 0.15 = 0.66; a count above the old peak sets it back to 0.15.
// Zero or less ends the burst and resets the peak.
double LayerLoadingIndicator::calculateProgress(int count)
{
    const bool loading = count > 0;
    if (loading && !m_wasLoading)
        ++m_loadCycle;
    m_wasLoading = loading;
    if (count <= 0) {
        m_peakInFlight = 0;
        return 1.0;
    }
    m_peakInFlight = std::max(m_peakInFlight, count);
    return (1.0 - double(count) / m_peakInFlight) * 0.85 + 0.15;
}

void LayerLoadingIndicator::onCount(int count)
{
    // Kept before the call, because calculateProgress raises m_loadCycle when a burst begins.
    const int cycle = m_loadCycle;
    m_target = calculateProgress(count);
    // Each burst starts its bar from nothing; within a burst the bar follows the target.
    const double from = cycle != m_loadCycle ? 0.0 : m_shown;
    m_progressAnimation->stop();
    m_progressAnimation->setStartValue(from);
    m_progressAnimation->setEndValue(m_target);
    m_shown = from;
    m_progressAnimation->start();

    const double opacity = count > 0 ? 1.0 : 0.0;
    // Compared with the target and not with the shown opacity, so further counts do not restart a
    // fade that is already running.
    if (opacity != m_targetOpacity) {
        m_targetOpacity = opacity;
        m_opacityAnimation->stop();
        m_opacityAnimation->setStartValue(m_opacity);
        m_opacityAnimation->setEndValue(opacity);
        m_opacityAnimation->start();
    }
    update();
}

void LayerLoadingIndicator::place()
{
    const QWidget *stack = parentWidget();
    if (!stack)
        return;
    const QMarginsF safe = ScaleContext::from(this).safeArea;
    const int left = int(safe.left());
    setGeometry(left, 0, std::max(0, stack->width() - left - int(safe.right())), kBarHeight);
}

void LayerLoadingIndicator::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.fillRect(rect(), trackColor());
    p.fillRect(QRectF(0, 0, width() * std::clamp(m_shown, 0.0, 1.0), height()), barColor());
}

}  // namespace qf
