// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/picker_kit.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/follow_resizes.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/text_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Paints, sizes and moves the controls of the pickers at the chart's right edge. The pickerkit
// functions hold what the controls share: animation set-up, edge positions, pointer masks and the
// two fills. Each button is a halo that keeps the Params and the tap handler, while a nested face
// widget reads them back from its owner at paint time, so a change of Params has to be followed by
// an update of the face. The rail works differently: it computes its layout once in the
// constructor, then places its badges and draws its lines from that stored result.
TextStyle boldWhite(double size)
{
    TextStyle s;
    s.fontSize = size;
    s.weight = 700;
    s.color = Qt::white;
    return s;
}

// One line, centred, cut at the box's edges rather than shortened with an ellipsis.
void paintClippedLabel(QPainter &p, const QRectF &box, const QString &text, const TextStyle &style)
{
    // The clip, font and pen are undone by restore, so a caller can go on painting with the state
    // it had. Until then the box replaces whatever clip the painter held.
    p.save();
    p.setClipRect(box);
    p.setFont(style.font(p.font()));
    p.setPen(style.colorOr(Qt::white));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

// The translucent background leaves the pixels outside a rounded or circular shape unpainted, so
// what lies beneath shows at the corners.
class FaceBase : public QWidget {
public:
    explicit FaceBase(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
};

}  // namespace

void pickerkit::followSlide(QVariantAnimation *animation, QObject *context, std::function<void(double)> onStep,
                            int durationMs)
{
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    // context is the receiver, so Qt drops the connection when it is destroyed. Each call adds a
    // connection; setting the same animation up twice would run both steps for every value.
    QObject::connect(animation, &QVariantAnimation::valueChanged, context,
                     [step = std::move(onStep)](const QVariant &v) { step(v.toDouble()); });
}

void pickerkit::followSlide(QVariantAnimation *animation, QObject *context, double *offset,
                            std::function<void()> relayout, int durationMs)
{
    // Only the address of the offset is captured. It must stay valid for as long as context and
    // the animation both live, which a member of context does.
    followSlide(animation, context, [offset, relayout = std::move(relayout)](double v) {
        *offset = v;
        relayout();
    }, durationMs);
}

void pickerkit::runFrom(QVariantAnimation *animation, const QVariant &from, const QVariant &to)
{
    // The duration is not shortened for a shorter way: a 200 ms slide turned back at 0.4 still
    // takes 200 ms to reach 0.
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

double pickerkit::triggerColumnBottom(const ScaleContext &c, int place)
{
    // Only the 40 and the 2 follow the scale; 50 and 22 are added as they are. Where the scaled
    // values are 40 and 2, place 1 gives 42 + 72 = 114 and place 2 gives 156.
    return place * (AppScale::of(c, 40) + AppScale::of(c, 2)) + 50 + 22;
}

QRect pickerkit::triggerBox(const QWidget *host, QSize box, double bottom, double hidden)
{
    // With a host 400 by 300, a box 50 by 40 and bottom 114, the tab stands at x 350, y 146;
    // hidden 1 moves it to x 500. The height is subtracted after px, so the bottom edge lands on
    // the same pixel whatever the box's height.
    return QRect(px(host->width() - box.width() + hidden * kTriggerHiddenOffset), px(host->height() - bottom) - box.height(),
                 box.width(), box.height());
}

int pickerkit::panelLeft(const QWidget *host, int width, double hidden, int rightGap)
{
    // The travel includes the panel's width, so wide and narrow panels both clear the edge in the
    // same time. In a host 400 wide, a panel of 120 with rightGap 10 goes from x 270 to x 410.
    const double travel = width + kPanelHiddenOffset;
    return px(host->width() - rightGap - width + hidden * travel);
}

void pickerkit::coverStack(QWidget *overlay, std::function<void()> onResized)
{
    QWidget *stack = overlay->parentWidget();
    if (!stack)
        return;
    // The parent is captured here, so an overlay that is given another parent later needs a new
    // call.
    followResizes(stack, overlay, [overlay, stack, onResized = std::move(onResized)] {
        overlay->setGeometry(stack->rect());
        onResized();
    });
    // This first covering does not run onResized; the caller has to do its own first layout.
    overlay->setGeometry(stack->rect());
}

// A widget mask cuts off painting as well as the pointer, so region has to include everything the
// widget and its children should show. An empty region turns the pointer away from the children
// too, since the attribute covers the whole subtree.
QRegion pickerkit::takePointerOnlyIn(QWidget *widget, QRegion region)
{
    region &= widget->rect();
    // An empty mask would mean no mask at all.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty())
        widget->clearMask();
    else
        widget->setMask(region);
    return region;
}

// fromRgba reads the top byte as alpha; the QColor constructor that takes a QRgb would ignore it
// and give opaque black.
QColor pickerkit::darkFill() { return QColor::fromRgba(0xE6000000); }
QColor pickerkit::brandFill() { return palette::withAlpha(palette::kBrand, 0xE6); }

void pickerkit::paintBox(QPainter &p, const ScaleContext &c, const QRectF &box, const QColor &fill, double radius)
{
    // The radius is scaled here, so callers pass the design value. A radius that is already scaled
    // would be scaled twice.
    kitpaint::fillRoundedRect(p, box, AppScale::of(c, radius), fill);
}

// --- PickerPanel ---

PickerPanel::PickerPanel(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PickerPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pickerkit::paintBox(p, ScaleContext::from(this), QRectF(rect()), pickerkit::darkFill(), 8);
}

// --- PickerBoxFace ---

PickerBoxFace::PickerBoxFace(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

// The box is painted first so that paintContent draws on top of it. Subclasses must use the
// painter they are handed, as a second one cannot be opened on the widget while this one is
// active.
void PickerBoxFace::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    const QRectF box(rect());
    pickerkit::paintBox(p, ctx, box, pickerkit::darkFill());
    paintContent(p, ctx, box);
}

// --- PickerTriggerButton ---

class PickerTriggerButton::Face final : public FaceBase {
public:
    // The owner is also the parent, so the face is destroyed with it and the bare pointer stays
    // valid for every paint.
    explicit Face(PickerTriggerButton *owner) : FaceBase(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ScaleContext ctx = ScaleContext::from(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const double r = AppScale::of(ctx, 5);
        QPainterPath path;
        // Rounded on the left only: the right side sits against the chart's edge.
        path.moveTo(box.right(), box.top());
        path.lineTo(box.left() + r, box.top());
        // Angles count counter-clockwise from three o'clock. This arc runs from the top (90) to
        // the left side (180), and the next one from there to the bottom (270), each as a quarter
        // of a circle 2r wide, so the outline goes round without crossing itself.
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 90, 90);
        path.lineTo(box.left(), box.bottom() - r);
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 180, 90);
        path.lineTo(box.right(), box.bottom());
        path.closeSubpath();
        // This is the animated colour, not targetFill(), so a paint in the middle of a fade shows
        // the step reached.
        p.fillPath(path, m_owner->m_fill);
        if (const auto label = m_owner->shownLabel())
            paintClippedLabel(p, box, *label, PickerTriggerButton::labelStyle(ctx));
        else
            kiticons::paintCentred(p, m_owner->shownIcon(), box.center(), AppScale::of(ctx, 20), Qt::white);
    }

private:
    PickerTriggerButton *m_owner;
};

PickerTriggerButton::PickerTriggerButton(Params params, QWidget *parent)
    : MapButtonHalo(parent), m_params(std::move(params)), m_face(new Face(this)),
      m_fillAnimation(new QVariantAnimation(this))
{
    // The fill starts at its target, so a tab created active appears in the brand colour at once.
    // It also gives the first fade a valid colour to start from.
    m_fill = targetFill();
    m_fillAnimation->setDuration(pickerkit::kFillAnimationMs);
    connect(m_fillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fill = v.value<QColor>();
        m_face->update();
    });
    setPadding(QMargins(pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand));
    setChild(m_face);
    setBoxGeometry(QRect(QPoint(0, 0), boxSize()));
    setOnTap(m_params.onTap);
}

void PickerTriggerButton::setParams(Params params)
{
    // The old state has to be read before the move below overwrites it. Fading only on a real
    // change keeps a call that alters just the label or icon from restarting a fade under way.
    const bool wasActive = m_params.isActive;
    m_params = std::move(params);
    // The halo was given its handler separately, so replacing m_params alone would leave the
    // former one in place.
    setOnTap(m_params.onTap);
    if (wasActive != m_params.isActive)
        animateFill();
    m_face->update();
}

void PickerTriggerButton::animateFill()
{
    // Starting from m_fill rather than from the opposite colour avoids a jump when the state flips
    // during a fade.
    pickerkit::runFrom(m_fillAnimation, m_fill, targetFill());
}

TextStyle PickerTriggerButton::labelStyle(const ScaleContext &ctx) { return boldWhite(AppScale::of(ctx, 13)); }

QSize PickerTriggerButton::boxSize() const
{
    const ScaleContext ctx = ScaleContext::from(parentWidget() ? parentWidget() : this);
    return QSize(px(AppScale::of(ctx, 50)), px(AppScale::of(ctx, 40)));
}

std::optional<QString> PickerTriggerButton::shownLabel() const
{
    // An inactive tab hides its label, and an active one with an empty label falls back to the
    // icon, so the tab is not left blank for want of text.
    if (m_params.isActive && m_params.label && !m_params.label->isEmpty())
        return m_params.label;
    return std::nullopt;
}

QIcon PickerTriggerButton::shownIcon() const
{
    if (shownLabel())
        return {};
    // The condition is both parts together: activeIcon is used only when the tab is active and has
    // one. An active tab without it keeps the ordinary icon.
    return m_params.isActive && m_params.activeIcon ? *m_params.activeIcon : m_params.icon;
}

QColor PickerTriggerButton::targetFill() const
{
    return m_params.isActive ? pickerkit::brandFill() : pickerkit::darkFill();
}

// --- PickerIconButton ---

class PickerIconButton::Face final : public PickerBoxFace {
public:
    explicit Face(PickerIconButton *owner) : PickerBoxFace(owner), m_owner(owner) {}

protected:
    void paintContent(QPainter &p, const ScaleContext &ctx, const QRectF &box) override
    {
        const Params &params = m_owner->m_params;
        // An icon wins when both are set; with neither, the empty text leaves just the dark box.
        if (params.icon)
            kiticons::paintCentred(p, *params.icon, box.center(), AppScale::of(ctx, 18), Qt::white);
        else
            paintClippedLabel(p, box, params.text.value_or(QString()), boldWhite(AppScale::of(ctx, 17)));
    }

private:
    PickerIconButton *m_owner;
};

PickerIconButton::PickerIconButton(Params params, QWidget *parent) : MapButtonHalo(parent), m_params(std::move(params))
{
    setPadding(QMargins(pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand));
    // No pointer to the face is kept, because the Params of this button do not change after
    // construction and it needs no repaint on their account.
    setChild(new Face(this));
    setBoxGeometry(QRect(QPoint(0, 0), boxSize()));
    setOnTap(m_params.onTap);
}

QSize PickerIconButton::boxSize() const
{
    const ScaleContext ctx = ScaleContext::from(parentWidget() ? parentWidget() : this);
    const int side = px(AppScale::of(ctx, 40));
    return QSize(side, side);
}

PickerCloseButton::PickerCloseButton(std::function<void()> onTap, QWidget *parent)
    : PickerIconButton(Params{std::nullopt, QStringLiteral("✕"), std::move(onTap)}, parent)
{
}

// --- PickerOptionButton ---

class PickerOptionButton::Face final : public FaceBase {
public:
    explicit Face(PickerOptionButton *owner) : FaceBase(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const Params &params = m_owner->m_params;
        // The face goes through the same static function as lists that draw their own rows, so
        // both kinds of row look alike.
        PickerOptionButton::paint(p, ScaleContext::from(this), QRectF(rect()), params.label, params.isSelected,
                                  params.isHighlighted);
    }

private:
    PickerOptionButton *m_owner;
};

PickerOptionButton::PickerOptionButton(Params params, QWidget *parent)
    : MapButtonHalo(parent), m_params(std::move(params)), m_face(new Face(this))
{
    setPadding(QMargins(pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand));
    setChild(m_face);
    setBoxGeometry(QRect(QPoint(0, 0), boxSize()));
    setOnTap(m_params.onTap);
}

void PickerOptionButton::setParams(Params params)
{
    m_params = std::move(params);
    setOnTap(m_params.onTap);
    // The new Params may bring another width or height, so the box is sized again while its top
    // left corner stays where the owner put it.
    setBoxGeometry(QRect(boxGeometry().topLeft(), boxSize()));
    m_face->update();
}

QSize PickerOptionButton::boxSize() const
{
    const ScaleContext ctx = ScaleContext::from(parentWidget() ? parentWidget() : this);
    return QSize(px(m_params.width), px(m_params.height.value_or(AppScale::of(ctx, 40))));
}

PickerOptionButton::Look PickerOptionButton::lookFor(const ScaleContext &c, bool isSelected, bool isHighlighted)
{
    if (isHighlighted)
        return {pickerkit::darkFill(), pickerkit::brandFill(), AppScale::of(c, 2)};
    return {isSelected ? pickerkit::brandFill() : pickerkit::darkFill(), std::nullopt, 0};
}

void PickerOptionButton::paint(QPainter &p, const ScaleContext &c, const QRectF &box, const QString &label,
                               bool isSelected, bool isHighlighted)
{
    const Look look = lookFor(c, isSelected, isHighlighted);
    // This must stay the same 5 that paintBox uses by default, or the border would no longer
    // follow the corners of the fill.
    const double r = AppScale::of(c, 5);
    p.save();
    pickerkit::paintBox(p, c, box, look.fill);
    if (look.border) {
        // The border lies inside the box, as a decoration's border does.
        const double w = look.borderWidth;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(*look.border, w));
        // A pen is centred on its path, so the path moves in by half the width. With w 2 and r 5
        // the rectangle shrinks by 1 on each side and its radius becomes 4, which puts the outer
        // edge of the stroke on the box with radius 5. The max keeps the radius from going
        // negative under a thick border.
        p.drawRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), std::max(0.0, r - w / 2),
                          std::max(0.0, r - w / 2));
    }
    p.restore();
    paintClippedLabel(p, box, label, boldWhite(AppScale::of(c, 13)));
}

// The height is worked out once, at the parent's scale, and stored as logical pixels. setParams
// replaces the whole Params, so a later call has to pass the height again or the row grows to the
// scaled 40.
PickerSubOptionButton::PickerSubOptionButton(const QString &label, bool isSelected, std::function<void()> onTap,
                                             double width, QWidget *parent)
    : PickerOptionButton(Params{label, isSelected, false, std::move(onTap), width,
                                AppScale::of(ScaleContext::from(parent), 30)},
                         parent)
{
}

// --- PickerRail ---

class PickerRail::Badge final : public FaceBase {
public:
    Badge(QIcon icon, QWidget *parent) : FaceBase(parent), m_icon(std::move(icon)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PickerRail::badgeColor());
        p.drawEllipse(QRectF(rect()));
        kiticons::paintCentred(p, m_icon, QRectF(rect()).center(), kBadgeIconSize, Qt::black);
    }

private:
    QIcon m_icon;
};

class PickerRail::Tooltip final : public QWidget {
public:
    Tooltip(QString text, QWidget *parent) : QWidget(parent), m_text(std::move(text))
    {
        setObjectName(QStringLiteral("pickerRailTooltip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        // The huge width limit lets the text be measured whole. Rounding up matters because
        // paintEvent elides to this size less the padding: a text of 40.3 by 17.2 gives 57 by 26,
        // which leaves 41 by 18 for it.
        const QSizeF t = TextBlock::measure(m_text, style(), 1e6, TextBlock::Mode::Elide);
        resize(int(std::ceil(t.width())) + 2 * kPadH, int(std::ceil(t.height())) + 2 * kPadV);
    }

    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PickerRail::tooltipColor());
        p.drawRoundedRect(QRectF(rect()), 5, 5);
        TextBlock::paint(p, QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV), m_text, style(),
                         Qt::AlignCenter, TextBlock::Mode::Elide);
    }

private:
    static constexpr int kPadH = 8;
    static constexpr int kPadV = 4;
    static TextStyle style() { return InfoTextStyle::mono(Qt::black, 14, 600); }

    QString m_text;
};

// Take rows of 40 with gap 4, width 20, badges of 16, inset 6, line width 2, and segments of 3
// rows and 1 row. The box is 26 wide and f is 12. The first segment is 128 high, with badges at y
// 12 and 100 and a line from 28 to 100. The second starts at 132, where both badges fall on y 144.
// The total is 26 by 172.
PickerRail::Layout PickerRail::layoutFor(const Params &params)
{
    Layout out;
    if (params.segments.isEmpty()) {
        out.size = QSizeF(params.width, 0);
        return out;
    }
    const double f = (params.rowHeight - params.badgeSize) / 2;
    const double boxWidth = params.width + params.badgeInset;
    double y = 0;
    for (qsizetype i = 0; i < params.segments.size(); ++i) {
        // A count of zero or less is taken as one row, which keeps the height from collapsing and
        // later segments from sliding upwards.
        const int n = std::max(1, params.segments[i].count);
        if (i > 0)
            y += params.rowGap;
        const double h = n * params.rowHeight + (n - 1) * params.rowGap;
        SegmentLayout s;
        s.box = QRectF(0, y, boxWidth, h);
        const double badgeX = boxWidth - params.badgeSize;
        s.topBadge = QRectF(badgeX, y + f, params.badgeSize, params.badgeSize);
        s.bottomBadge = QRectF(badgeX, y + h - f - params.badgeSize, params.badgeSize, params.badgeSize);
        // The line fills only the space between the badges. When they touch or overlap there is
        // none, and the rectangle would have no height or a negative one.
        if (n > 1 && h > 2 * (f + params.badgeSize)) {
            // Centred in the rail's own width, which the badges stand in at the right.
            const double cx = boxWidth - params.width / 2;
            s.line = QRectF(cx - params.lineWidth / 2, y + f + params.badgeSize, params.lineWidth,
                            h - 2 * (f + params.badgeSize));
        }
        out.segments << s;
        y += h;
    }
    out.size = QSizeF(boxWidth, y);
    return out;
}

// m_layout is computed from m_params, not from the argument, which has been moved from by then.
// This relies on m_params being declared before m_layout.
PickerRail::PickerRail(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_layout(layoutFor(m_params)), m_tooltipTimer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_tooltipTimer->setSingleShot(true);
    m_tooltipTimer->setInterval(kTooltipMs);
    // The tooltip is hidden, not deleted, so that another tap on the same badge can reuse it. The
    // check covers a window that was destroyed and took the tooltip with it.
    connect(m_tooltipTimer, &QTimer::timeout, this, [this] {
        if (m_tooltip)
            m_tooltip->hide();
    });
    const int inset = px(m_params.badgeInset);
    for (qsizetype i = 0; i < m_layout.segments.size(); ++i) {
        const RailSegment &seg = m_params.segments[i];
        const SegmentLayout &l = m_layout.segments[i];
        const struct {
            const QIcon &icon;
            const QString &label;
            QRectF rect;
        } ends[] = {{seg.topIcon, seg.topLabel, l.topBadge}, {seg.bottomIcon, seg.bottomLabel, l.bottomBadge}};
        for (const auto &end : ends) {
            auto *halo = new MapButtonHalo(this);
            // The badge touches the rail's right edge, where a child's extra band would be
            // clipped, so the halo has none there. On the left it takes the inset instead of the
            // usual band.
            halo->setPadding(QMargins(inset, pickerkit::kHaloBand, 0, pickerkit::kHaloBand));
            halo->setChild(new Badge(end.icon, halo));
            halo->setBoxGeometry(end.rect.toRect());
            if (!end.label.isEmpty()) {
                // The handler outlives this loop, so it captures a copy of the text and not the
                // reference held in ends.
                const QString label = end.label;
                halo->setOnTap([this, halo, label] { showTooltip(halo, label); });
            }
            // The order of appending, top before bottom for each segment in turn, is what badge()
            // counts on.
            m_badges << halo;
        }
    }
    resize(sizeHint());
}

PickerRail::~PickerRail()
{
    // The tooltip lives on the window, which may outlive the rail.
    delete m_tooltip.data();
}

QSize PickerRail::sizeHint() const
{
    return QSize(px(m_layout.size.width()), px(m_layout.size.height()));
}

MapButtonHalo *PickerRail::badge(int segment, bool top) const
{
    // Two badges per segment: the bottom one of segment 1 is at index 3. A negative segment or one
    // past the end gives nullptr.
    const qsizetype i = qsizetype(segment) * 2 + (top ? 0 : 1);
    return segment >= 0 && i < m_badges.size() ? m_badges[i] : nullptr;
}

QWidget *PickerRail::visibleTooltip() const { return m_tooltip && m_tooltip->isVisible() ? m_tooltip.data() : nullptr; }

void PickerRail::showTooltip(MapButtonHalo *badge, const QString &label)
{
    QWidget *host = window();
    // A tooltip's text and size are fixed when it is made, so another label needs a new one. So
    // does a rail that has moved to another window, since the old tooltip belongs to the former
    // one.
    if (!m_tooltip || m_tooltip->text() != label || m_tooltip->parentWidget() != host) {
        delete m_tooltip.data();
        m_tooltip = new Tooltip(label, host);
    }
    // Above the badge, never below; kept inside the window sideways.
    const QRect box = badge->boxGeometry();
    const QPoint badgeTop = mapTo(host, QPoint(box.center().x(), box.top()));
    // Centred on the badge, then held inside the host: with a host 400 wide, a tooltip of 57 and a
    // badge centre at 390, 362 becomes 343. The inner max keeps the upper bound from falling below
    // 0, which std::clamp does not allow; a tooltip wider than the window starts at 0.
    const int x = std::clamp(badgeTop.x() - m_tooltip->width() / 2, 0, std::max(0, host->width() - m_tooltip->width()));
    m_tooltip->move(x, badgeTop.y() - m_tooltip->height() - 4);
    m_tooltip->show();
    m_tooltip->raise();
    // Starting a running timer begins it anew, so each tap gives the full display time.
    m_tooltipTimer->start();
}

void PickerRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Line and badges share one translucent colour. Because the lines end where the badges begin,
    // nothing is painted twice and the joints do not look brighter.
    p.setBrush(badgeColor());
    for (const SegmentLayout &s : m_layout.segments) {
        if (s.line)
            p.drawRect(*s.line);
    }
}

}  // namespace qf
