// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/heads_up_display.h"

#include "core/ui/map/view_models/heads_up_display_view_model.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/utils/rounding.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>

namespace qf {

namespace {

// Draws a translucent panel with one or two rows of number and unit, and turns vertical drags into
// switching it on or off. A progress value from 0 to 1 holds the state of the slide: a switch in
// the view model starts an animation, the animation writes the progress, and the panel's position
// follows from it. The widget mask limits where presses land and is set anew on placement and at
// both ends of a slide. A drag is kept as timed samples whose speed at release decides whether the
// view model is toggled; the slide then follows from the view model's change signal.
constexpr std::array kSpeedFactors{3.6, 1.94384, 2.23694};             // m/s to km/h, kn, mph
// Like the speed table, this one is indexed by the unit's enum value, so the factors must stay in
// the order of the enumerators.
constexpr std::array kDistanceFactors{1.0 / 1000, 5.39957e-4, 6.21371e-4};  // m to km, nm, mi
constexpr double kSpeedNumberSize = 50.5;
constexpr double kDistanceNumberSize = 32;
constexpr double kUnitGap = 4;       // logical pixels
constexpr int kVelocityWindowMs = 100;  // the end of the drag that sets its speed

// NaN and infinity are shown as 0.0. The value is rounded before it is formatted: 0.25 becomes
// 2.5, rounds to 3 and prints as 0.3.
QString oneDecimal(double value)
{
    if (!std::isfinite(value))
        value = 0;
    return QString::number(roundHalfAwayFromZero(value * 10) / 10, 'f', 1);
}

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// One centred line, scaled down as a whole when it does not fit the box.
void paintRow(QPainter &p, const ScaleContext &ctx, const QRectF &box, const HudRow &row, double numberSize)
{
    InfoTextStyle::Options options;
    options.fontSize = AppScale::of(ctx, numberSize);
    options.fontWeight = 400;
    options.shadows = QList<TextShadow>{TextShadow{Qt::white, QPointF(0, 0), 5}};
    const TextStyle numberStyle = InfoTextStyle::of(ctx, options);
    // The unit is set at 60 % of the number's size, 30.3 for a number of 50.5. The style is a copy
    // of the number's, so its white glow has to be cleared.
    TextStyle unitStyle = numberStyle.withSize(*options.fontSize * 0.6);
    unitStyle.shadows.clear();

    // Wide enough that eliding does not shorten a row; a row too wide for its box is scaled down
    // below instead.
    constexpr double kUnbounded = 1e6;
    const QSizeF number = TextBlock::measure(row.number, numberStyle, kUnbounded, TextBlock::Mode::Elide);
    const QSizeF unit = TextBlock::measure(row.unit, unitStyle, kUnbounded, TextBlock::Mode::Elide);
    const double width = number.width() + kUnitGap + unit.width();
    const double height = std::max(number.height(), unit.height());
    if (width <= 0 || height <= 0 || box.isEmpty())
        return;
    // Capped at 1, so a short row is not enlarged. A row 200 wide in a box 160 wide gets 0.8 on
    // both axes if its height fits. The check above keeps both divisors above zero.
    const double scale = std::min({1.0, box.width() / width, box.height() / height});

    p.save();
    // With the origin in the middle of the box, scaling keeps the row centred; the two boxes below
    // are laid out around that origin in unscaled sizes.
    p.translate(box.center());
    p.scale(scale, scale);
    const double left = -width / 2;
    const QRectF numberBox(left, -height / 2, number.width(), height);
    const QRectF unitBox(left + number.width() + kUnitGap, -height / 2, unit.width(), height);
    TextBlock::paint(p, numberBox, row.number, numberStyle, Qt::AlignLeft | Qt::AlignVCenter, TextBlock::Mode::Elide);
    TextBlock::paint(p, unitBox, row.unit, unitStyle, Qt::AlignLeft | Qt::AlignVCenter, TextBlock::Mode::Elide);
    p.restore();
}

}  // namespace

// For example 10 m/s gives 36.0 in km/h and 19.4 in knots.
HudRow hudSpeedRow(double metresPerSecond, SpeedUnit unit)
{
    return {oneDecimal(metresPerSecond * kSpeedFactors[std::size_t(unit)]), unitLabel(unit)};
}

HudRow hudDistanceRow(double metres, DistanceUnit unit)
{
    return {oneDecimal(metres * kDistanceFactors[std::size_t(unit)]), unitLabel(unit)};
}

HeadsUpDisplay::HeadsUpDisplay(HeadsUpDisplayViewModel &viewModel, SettingsViewModel &settings, QWidget *stack)
    : QWidget(stack), m_viewModel(viewModel), m_settings(settings), m_stack(stack), m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("HeadsUpDisplay"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(easeInOut());
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    // The animation no longer counts as running when it emits finished, so updateMask then sets
    // the mask for the resting state.
    connect(m_slide, &QVariantAnimation::finished, this, &HeadsUpDisplay::updateMask);

    // The state at construction is taken over without a slide; only later switches are animated.
    m_shownEnabled = m_viewModel.isEnabled();
    m_progress = m_shownEnabled ? 1 : 0;
    connect(&m_viewModel, &HeadsUpDisplayViewModel::changed, this, &HeadsUpDisplay::onViewModelChanged);
    connect(&m_settings, &SettingsViewModel::changed, this, qOverload<>(&QWidget::update));
    if (m_stack)
        m_stack->installEventFilter(this);
    place();
}

QList<HudRow> HeadsUpDisplay::rows() const
{
    QList<HudRow> r{hudSpeedRow(m_viewModel.speed(), m_settings.speedUnit())};
    if (const auto &distance = m_viewModel.distance())
        r << hudDistanceRow(*distance, m_settings.distanceUnit());
    return r;
}

QRect HeadsUpDisplay::panelRect() const
{
    if (m_progress <= 0)
        return {};
    return localPanelRect().toAlignedRect().translated(pos()).intersected(geometry());
}

QRect HeadsUpDisplay::touchRect() const { return localTouchRect().translated(pos()); }

bool HeadsUpDisplay::isSliding() const { return m_slide->state() == QAbstractAnimation::Running; }

bool HeadsUpDisplay::eventFilter(QObject *watched, QEvent *event)
{
    // The scale and the safe area are read from the stack, so a change of its dynamic properties
    // places the panel again just as a resize does.
    if (watched == m_stack && (event->type() == QEvent::Resize || event->type() == QEvent::DynamicPropertyChange))
        place();
    return QWidget::eventFilter(watched, event);
}

void HeadsUpDisplay::place()
{
    if (!m_stack)
        return;
    const ScaleContext ctx = ScaleContext::from(m_stack);
    const int width = int(std::lround(AppScale::of(ctx, kPanelWidth)));
    // The widget covers the gap above the panel as well, which gives the panel room to slide and
    // the strip its full height.
    const int height = int(std::lround(AppScale::of(ctx, kTopGap)) + std::lround(AppScale::of(ctx, kPanelHeight)));
    setGeometry((m_stack->width() - width) / 2, int(std::lround(ctx.safeArea.top())), width, height);
    updateMask();
}

// With a gap of 10 and a height of 82, progress 0 lifts the panel by 92, so its top is at -82 and
// its bottom at the widget's edge. Progress 0.5 puts the top at -36, progress 1 at 10.
QRectF HeadsUpDisplay::localPanelRect() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const double gap = AppScale::of(ctx, kTopGap);
    const double panelHeight = AppScale::of(ctx, kPanelHeight);
    // Out of sight means above the chart's top edge, the gap included.
    const double lift = (1 - m_progress) * (gap + panelHeight);
    // Whole pixels, so the panel's edges stay sharp while it rests.
    return {0, std::round(gap - lift), double(width()), std::round(panelHeight)};
}

QRect HeadsUpDisplay::localTouchRect() const
{
    if (m_viewModel.isEnabled())
        return localPanelRect().toAlignedRect().intersected(rect());
    const int strip = int(std::lround(AppScale::of(this, kStripWidth)));
    return {(width() - strip) / 2, 0, strip, height()};
}

// A widget's mask clips its painting as well as its input, so a mask left on during a slide would
// cut off the moving panel.
void HeadsUpDisplay::updateMask()
{
    // While sliding the whole box paints; at rest only the panel or the strip takes presses.
    if (isSliding())
        clearMask();
    else
        setMask(QRegion(localTouchRect()));
}

void HeadsUpDisplay::onViewModelChanged()
{
    const bool enabled = m_viewModel.isEnabled();
    if (enabled != m_shownEnabled) {
        m_shownEnabled = enabled;
        m_slide->stop();
        // Starting from the progress reached so far lets a switch in the middle of a slide reverse
        // without a jump.
        m_slide->setStartValue(m_progress);
        m_slide->setEndValue(enabled ? 1.0 : 0.0);
        m_slide->start();
        // Has to follow start(), because updateMask clears the mask only while the animation is
        // running.
        updateMask();
    }
    update();
}

void HeadsUpDisplay::paintEvent(QPaintEvent *)
{
    if (m_progress <= 0)
        return;
    const ScaleContext ctx = ScaleContext::from(this);
    const QRectF panel = localPanelRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    const double radius = AppScale::of(ctx, 16);
    shape.addRoundedRect(panel, radius, radius);
    p.fillPath(shape, QColor(255, 255, 255, int(std::lround(0.65 * 255))));

    const QRectF content =
        panel.adjusted(AppScale::of(ctx, 8), AppScale::of(ctx, 2), -AppScale::of(ctx, 8), -AppScale::of(ctx, 2));
    const QList<HudRow> r = rows();
    // Speed takes five parts of the column, the distance three.
    const double speedShare = r.size() > 1 ? 5.0 / 8.0 : 1.0;
    // A content height of 78 gives the speed 48.75 and the distance the remaining 29.25.
    const QRectF speedBox(content.left(), content.top(), content.width(), content.height() * speedShare);
    paintRow(p, ctx, speedBox, r.first(), kSpeedNumberSize);
    if (r.size() > 1) {
        const QRectF distanceBox(content.left(), speedBox.bottom(), content.width(), content.bottom() - speedBox.bottom());
        paintRow(p, ctx, distanceBox, r.at(1), kDistanceNumberSize);
    }
}

void HeadsUpDisplay::mousePressEvent(QMouseEvent *event)
{
    // A press starts a new list, dropping samples of an earlier drag. The heights are in this
    // widget's coordinates and stay comparable, since a slide moves the painted panel and not the
    // widget.
    m_drag = {{qint64(event->timestamp()), event->position().y()}};
    event->accept();
}

void HeadsUpDisplay::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag.isEmpty())
        return;
    m_drag << Sample{qint64(event->timestamp()), event->position().y()};
    event->accept();
}

void HeadsUpDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag.isEmpty())
        return;
    m_drag << Sample{qint64(event->timestamp()), event->position().y()};
    const double speed = releaseSpeed();
    m_drag.clear();
    event->accept();
    // Only a fling in the direction that changes the state counts: upwards (negative) while on,
    // downwards while off.
    if (m_viewModel.isEnabled() ? speed < -kFlingSpeed : speed > kFlingSpeed)
        m_viewModel.toggleEnabled();
}

// Needs at least one sample. The last sample always matches the search, so first is valid. With
// samples at 50, 140 and 160 ms, the one at 50 is too old; moving 10 pixels from 140 to 160 ms
// gives 500. A drag held still before release can leave only the last sample, which gives 0.
double HeadsUpDisplay::releaseSpeed() const
{
    const Sample &last = m_drag.last();
    auto first = std::find_if(m_drag.cbegin(), m_drag.cend(),
                              [&](const Sample &s) { return last.ms - s.ms <= kVelocityWindowMs; });
    const qint64 elapsed = last.ms - first->ms;
    if (elapsed <= 0)
        return 0;
    return (last.y - first->y) * 1000.0 / double(elapsed);
}

}  // namespace qf
