// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/range_sliders.h"

#include "core/ui/widgets/text_style.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Both band sliders: labels in a 14 px row at the top, the track below, beads 11 across.
constexpr int kSliderHeight = 38;
constexpr double kLabelRow = 14;
// The middle of the 24 px left under the labels: 14 + 24 / 2 = 26.
constexpr double kTrackY = kLabelRow + (kSliderHeight - kLabelRow) / 2;
constexpr double kBeadRadius = 5.5;
constexpr double kBandTrack = 3;
// In track positions, not pixels: on a 240 px track it is 4.8 px, less than a bead's width, so
// neighbouring beads can still overlap.
constexpr double kMinThumbGap = 0.02;
constexpr double kTitleGap = 4;

const QColor kTrackColor(255, 255, 255, 64);
const QColor kOuterBandColor(255, 255, 255, 110);
const QColor kOuterBeadColor(200, 200, 200);
const QColor kTickColor(255, 255, 255, 160);

double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

TextStyle labelStyle(const QColor &color) { return TextStyle().withSize(10).withWeight(600).withColor(color); }

// The room at the left that the labels must leave to the title; without a title they may start at
// 0.
double titleReserve(const QString &title) { return title.isEmpty() ? 0 : estimateLabelWidth(title) + kTitleGap; }

void paintLabel(QPainter &p, double center, const QString &text, const QColor &color)
{
    if (text.isEmpty())
        return;
    // Never cut off: the estimate only places the label, the box is as wide as the text needs.
    const TextStyle style = labelStyle(color);
    // Measured with far more room than a label needs, so that the width comes back unshortened.
    const double w =
        std::max(estimateLabelWidth(text), TextBlock::measure(text, style, 1e6, TextBlock::Mode::Elide).width());
    TextBlock::paint(p, QRectF(center - w / 2, 0, w, kLabelRow), text, style, Qt::AlignCenter, TextBlock::Mode::Elide);
}

void paintTitle(QPainter &p, const QString &title)
{
    if (title.isEmpty())
        return;
    // The box is the same estimate that titleReserve builds on, so a longer title is elided
    // instead of running into the labels.
    TextBlock::paint(p, QRectF(0, 0, estimateLabelWidth(title), kLabelRow), title, labelStyle(Qt::white),
                     Qt::AlignLeft | Qt::AlignVCenter, TextBlock::Mode::Elide);
}

void paintTrack(QPainter &p, double width)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kTrackColor);
    p.drawRoundedRect(QRectF(0, kTrackY - kBandTrack / 2, width, kBandTrack), 1.5, 1.5);
}

void paintTick(QPainter &p, double x)
{
    p.setPen(QPen(kTickColor, 1.5));
    p.drawLine(QPointF(x, kTrackY - 5), QPointF(x, kTrackY + 5));
}

void paintBead(QPainter &p, double x, const QColor &color)
{
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(color);
    p.drawEllipse(QPointF(x, kTrackY), kBeadRadius, kBeadRadius);
}

}  // namespace

// --- TrackDragSlider ---

TrackDragSlider::TrackDragSlider(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TrackDragSlider::mousePressEvent(QMouseEvent *event)
{
    // Accepted whatever the button, so that a press on the slider does not go on to the parent
    // widget.
    event->accept();
    // A further left press during a drag is ignored, so the thumb picked first stays the dragged
    // one.
    if (event->button() != Qt::LeftButton || isDragging())
        return;
    beginDrag(event->position().x());
}

void TrackDragSlider::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (isDragging())
        dragTo(event->position().x());
}

void TrackDragSlider::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // May come without a drag; each slider's endDrag then returns without reporting.
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void TrackDragSlider::hideEvent(QHideEvent *event)
{
    // A hidden slider may never see the release, so the drag ends here and the owner still gets
    // its onChangeEnd.
    cancelDrag();
    QWidget::hideEvent(event);
}

// --- RangeSlider ---

RangeSlider::RangeSlider(Params params, QWidget *parent)
    : TrackDragSlider(QStringLiteral("rangeSlider"), parent), m_params(std::move(params))
{
}

void RangeSlider::setParams(Params params)
{
    // The values are taken even during a drag, since this slider keeps none of its own; the
    // dragged thumb stays picked.
    m_params = std::move(params);
    update();
}

void RangeSlider::setDivisions(std::optional<int> divisions)
{
    // No repaint: divisions only affect how the next pointer position is read, not where the
    // thumbs are drawn.
    m_params.divisions = divisions;
}

void RangeSlider::setValues(RangeValues values)
{
    m_params.values = values;
    update();
}

// 22 high: a thumb of radius 7 with 4 px to spare above and below. The fixed vertical size policy
// makes this the slider's height in a layout.
QSize RangeSlider::sizeHint() const { return QSize(200, int(2 * (kThumbRadius + 4))); }

double RangeSlider::xFor(double position) const
{
    // In a widget narrower than the two insets the track has no length, and every position falls
    // on the left inset.
    const double track = std::max(0.0, width() - 2 * kTrackInset);
    return kTrackInset + clamp01(position) * track;
}

double RangeSlider::positionAt(double x) const
{
    const double track = width() - 2 * kTrackInset;
    if (track <= 0)
        return 0;
    // Clamped before snapping, so a pointer beyond the track gives exactly 0 or 1. With 4
    // divisions, 0.3 becomes round(1.2) / 4 = 0.25. No divisions, or a number not above 0, leaves
    // the position continuous.
    double t = clamp01((x - kTrackInset) / track);
    if (m_params.divisions && *m_params.divisions > 0)
        t = std::round(t * *m_params.divisions) / *m_params.divisions;
    return t;
}

void RangeSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = height() / 2.0;
    const double x0 = xFor(0);
    const double x1 = xFor(1);
    const double a = xFor(m_params.values.start);
    const double b = xFor(m_params.values.end);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 77));
    p.drawRoundedRect(QRectF(x0, y - kTrackHeight / 2, x1 - x0, kTrackHeight), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(a, y - kTrackHeight / 2, std::max(0.0, b - a), kTrackHeight));
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.drawEllipse(QPointF(a, y), kThumbRadius, kThumbRadius);
    p.drawEllipse(QPointF(b, y), kThumbRadius, kThumbRadius);
}

void RangeSlider::beginDrag(double x)
{
    // The thumb is picked by the unsnapped position. With 4 divisions and both thumbs at 0.5, a
    // press at 0.55 must pick the end thumb; snapped to 0.5 it would pick the start thumb, which
    // could not follow to the right. The divisor is at least 1, so a very narrow widget causes no
    // division by zero.
    const double t = clamp01((x - kTrackInset) / std::max(1.0, width() - 2 * kTrackInset));
    const RangeValues v = m_params.values;
    const double toStart = std::abs(t - v.start);
    const double toEnd = std::abs(t - v.end);
    // Thumbs on one spot: the side of the pointer decides which one comes along.
    if (toStart < toEnd || (toStart == toEnd && t <= v.start))
        m_dragged = Thumb::start;
    else
        m_dragged = Thumb::end;
    // The press itself already moves the thumb to the pointer.
    dragTo(x);
}

void RangeSlider::dragTo(double x)
{
    const double t = positionAt(x);
    RangeValues next = m_params.values;
    // Needs a picked thumb, which beginDrag and the check in mouseMoveEvent see to. The thumb
    // stops at the other one instead of passing it: with the pair at 0.3 and 0.6, dragging the
    // start to 0.8 gives 0.6.
    if (*m_dragged == Thumb::start)
        next.start = std::min(t, next.end);
    else
        next.end = std::max(t, next.start);
    // Moves within one snapping step, or against the other thumb, change nothing and are not
    // reported.
    if (next == m_params.values)
        return;
    // A copy: the owner may give new parameters from inside the call.
    if (auto onChanged = m_params.onChanged)
        onChanged(next);
}

void RangeSlider::endDrag()
{
    if (!m_dragged)
        return;
    // Cleared before the call, so the owner sees the drag as over and a nested cancelDrag does not
    // report twice.
    m_dragged.reset();
    if (auto onChangeEnd = m_params.onChangeEnd)
        onChangeEnd(m_params.values);
}

// --- QuadBandSlider ---

QuadBandSlider::QuadBandSlider(Params params, QWidget *parent)
    : TrackDragSlider(QStringLiteral("quadBandSlider"), parent), m_params(std::move(params)), m_outer(m_params.outer),
      m_inner(m_params.inner)
{
    setFixedHeight(kSliderHeight);
}

void QuadBandSlider::setParams(Params params)
{
    m_params = std::move(params);
    // Title, labels, presets and callbacks are replaced even during a drag; only the bands are
    // kept, so that the thumb does not jump away from the pointer.
    if (!m_dragged) {
        m_outer = m_params.outer;
        m_inner = m_params.inner;
    }
    update();
}

QSize QuadBandSlider::sizeHint() const { return QSize(240, kSliderHeight); }

QString QuadBandSlider::label(int i) const { return i < m_params.labels.size() ? m_params.labels[i] : QString(); }

double QuadBandSlider::position(BandThumb thumb) const
{
    switch (thumb) {
    case BandThumb::outerMin: return m_outer.start;
    case BandThumb::innerMin: return m_inner.start;
    case BandThumb::innerMax: return m_inner.end;
    case BandThumb::outerMax: return m_outer.end;
    }
    return 0;
}

BandThumb QuadBandSlider::nearest(double t) const
{
    BandThumb best = BandThumb::outerMin;
    double bestDistance = std::abs(t - position(best));
    for (BandThumb thumb : {BandThumb::innerMin, BandThumb::innerMax, BandThumb::outerMax}) {
        const double d = std::abs(t - position(thumb));
        // Strictly less, so on a tie the thumb further left wins: with thumbs at 0.25 and 0.75, a
        // press at 0.5 takes the one at 0.25.
        if (d < bestDistance) {
            best = thumb;
            bestDistance = d;
        }
    }
    return best;
}

// Limits a thumb by its direct neighbours, or by the track's end for the outer two, so a drag
// never changes their order. With the inner band starting at 0.4, outerMin gets no further than
// 0.38.
double QuadBandSlider::clampThumb(BandThumb thumb, double t) const
{
    double lo = 0;
    double hi = 1;
    switch (thumb) {
    case BandThumb::outerMin: hi = m_inner.start - kMinThumbGap; break;
    case BandThumb::innerMin:
        lo = m_outer.start + kMinThumbGap;
        hi = m_inner.end - kMinThumbGap;
        break;
    case BandThumb::innerMax:
        lo = m_inner.start + kMinThumbGap;
        hi = m_outer.end - kMinThumbGap;
        break;
    case BandThumb::outerMax: lo = m_inner.end + kMinThumbGap; break;
    }
    // Neighbours closer than the gap leave no room: the thumb stays where it is.
    if (lo > hi)
        return position(thumb);
    return std::clamp(t, lo, hi);
}

void QuadBandSlider::apply(double t)
{
    // Needs a picked thumb. The slider moves its own bands first and reports afterwards, so it
    // follows the pointer whether or not the owner answers. Each move is reported, even when the
    // thumb is held by its limit.
    const double v = clampThumb(*m_dragged, t);
    switch (*m_dragged) {
    case BandThumb::outerMin: m_outer.start = v; break;
    case BandThumb::innerMin: m_inner.start = v; break;
    case BandThumb::innerMax: m_inner.end = v; break;
    case BandThumb::outerMax: m_outer.end = v; break;
    }
    update();
    if (auto onChanged = m_params.onChanged)
        onChanged(m_outer, m_inner);
}

void QuadBandSlider::endDrag()
{
    if (!m_dragged)
        return;
    // The drag still counts as running during this call, so setParams from inside it stores the
    // parameters but leaves the bands as they were dragged.
    if (auto onChangeEnd = m_params.onChangeEnd)
        onChangeEnd(m_outer, m_inner);
    m_dragged.reset();
}

QList<double> QuadBandSlider::labelCenters() const
{
    const double w = width();
    QList<double> centers;
    QList<double> widths;
    for (int i = 0; i < 4; ++i) {
        centers << clamp01(position(BandThumb(i))) * w;
        widths << estimateLabelWidth(label(i));
    }
    // The labels start above their thumbs and move only to make room for each other, the title and
    // the track's ends. On a 240 px track a thumb at 0.1 asks for a centre at 24.
    return dodgeLabelCenters(centers, widths, w, titleReserve(m_params.title));
}

void QuadBandSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    auto x = [w](double t) { return clamp01(t) * w; };
    paintTrack(p, w);
    p.setPen(Qt::NoPen);
    p.setBrush(kOuterBandColor);
    p.drawRect(QRectF(x(m_outer.start), kTrackY - kBandTrack / 2, std::max(0.0, x(m_outer.end) - x(m_outer.start)),
                      kBandTrack));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x(m_inner.start), kTrackY - kBandTrack / 2, std::max(0.0, x(m_inner.end) - x(m_inner.start)),
                      kBandTrack));
    // The ticks mark the presets and stay put while the thumbs move.
    for (double t : {m_params.outerPreset.start, m_params.innerPreset.start, m_params.innerPreset.end,
                     m_params.outerPreset.end})
        paintTick(p, x(t));
    paintTitle(p, m_params.title);
    const QList<double> centers = labelCenters();
    for (int i = 0; i < 4; ++i) {
        const bool outerThumb = i == 0 || i == 3;
        paintLabel(p, centers[i], label(i), outerThumb ? kOuterBeadColor : QColor(Qt::white));
    }
    // The inner beads are painted last, so they lie on top where they overlap an outer one.
    paintBead(p, x(m_outer.start), kOuterBeadColor);
    paintBead(p, x(m_outer.end), kOuterBeadColor);
    paintBead(p, x(m_inner.start), Qt::white);
    paintBead(p, x(m_inner.end), Qt::white);
}

void QuadBandSlider::beginDrag(double x)
{
    // Without a width there is no position to pick a thumb by, so no drag starts.
    if (width() <= 0)
        return;
    const double t = clamp01(x / width());
    // Set before apply, which reads the picked thumb.
    m_dragged = nearest(t);
    apply(t);
}

void QuadBandSlider::dragTo(double x)
{
    if (width() > 0)
        apply(clamp01(x / width()));
}

// --- DualBeadSlider ---

DualBeadSlider::DualBeadSlider(Params params, QWidget *parent)
    : TrackDragSlider(QStringLiteral("dualBeadSlider"), parent), m_params(std::move(params)), m_values(m_params.values)
{
    setFixedHeight(kSliderHeight);
}

void DualBeadSlider::setParams(Params params)
{
    m_params = std::move(params);
    // As with the band slider, the dragged value wins over the owner's until the drag has ended.
    if (!m_dragging)
        m_values = m_params.values;
    update();
}

QSize DualBeadSlider::sizeHint() const { return QSize(240, kSliderHeight); }

double DualBeadSlider::labelCenter() const
{
    const QString text = m_params.labels.value(0);
    // A single label has no neighbour to avoid and is only kept in bounds: without a title on a
    // 240 px track, a 36 px label for a bead at 2.4 is centred at 18. One centre goes in, so the
    // list that comes back is not empty.
    const QList<double> c = dodgeLabelCenters({clamp01(m_values.start) * width()}, {estimateLabelWidth(text)},
                                              width(), titleReserve(m_params.title));
    return c.front();
}

void DualBeadSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double bead = clamp01(m_values.start) * w;
    paintTrack(p, w);
    if (m_params.fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(bead, kTrackY - kBandTrack / 2, w - bead, kBandTrack));
    }
    paintTick(p, clamp01(m_params.preset.start) * w);
    paintLabel(p, labelCenter(), m_params.labels.value(0), Qt::white);
    paintTitle(p, m_params.title);
    paintBead(p, bead, Qt::white);
}

void DualBeadSlider::apply(double x)
{
    // Without a width the value falls to 0, which avoids a division by zero.
    const double t = width() > 0 ? clamp01(x / width()) : 0;
    // Both ends of the pair carry the one value, so the owner can read either.
    m_values = {t, t};
    update();
    if (auto onChanged = m_params.onChanged)
        onChanged(m_values);
}

void DualBeadSlider::endDrag()
{
    if (!m_dragging)
        return;
    if (auto onChangeEnd = m_params.onChangeEnd)
        onChangeEnd(m_values);
    // Cleared after the report, so new parameters given during onChangeEnd do not replace the
    // value.
    m_dragging = false;
}

void DualBeadSlider::beginDrag(double x)
{
    // Set before apply, so that an owner answering onChanged with setParams does not overwrite the
    // value being dragged.
    m_dragging = true;
    apply(x);
}

void DualBeadSlider::dragTo(double x) { apply(x); }

}  // namespace qf
