// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/dismissible_bottom_sheet.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/utils/foreign_objects.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

namespace {

// Shows a sheet at the bottom right of its area, with a height that is a fraction (the extent) of
// the area's height. SheetBehaviour decides where the sheet goes and acts on the widget through
// the hooks set in the constructor. Animation ticks, header drags and a new maximum size all end
// in setExtent, which clamps the value, moves the widget and reports the extent back to the
// behaviour. Outside taps arrive through an application-wide event filter and ask the behaviour to
// dismiss.
constexpr double kTapSlop = 18;
constexpr int kShadowBand = 6;  // the strip above the sheet's surface that holds its shadow

}  // namespace

// Observes taps (press and release close together) that start outside the sheet but inside its
// area, without taking them from whoever they are for.
class DismissibleBottomSheet::OutsideTaps final : public QObject {
public:
    explicit OutsideTaps(DismissibleBottomSheet *sheet) : m_sheet(sheet) { qApp->installEventFilter(this); }
    ~OutsideTaps() override { qApp->removeEventFilter(this); }

protected:
    QF_SEES_FOREIGN_OBJECTS bool eventFilter(QObject *, QEvent *event) override
    {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
            return false;
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        // One press reaches the filter at every stop on its way; count it once.
        if (me->timestamp() == m_lastTimestamp && type == m_lastType && me->globalPosition() == m_lastPos)
            return false;
        m_lastTimestamp = me->timestamp();
        m_lastType = type;
        m_lastPos = me->globalPosition();
        QWidget *area = m_sheet->parentWidget();
        if (!area || !m_sheet->isVisible())
            return false;
        const QPointF g = me->globalPosition();
        if (type == QEvent::MouseButtonPress) {
            const bool inArea = QRectF(QPointF(0, 0), QSizeF(area->size())).contains(area->mapFromGlobal(g));
            // The sheet's rectangle includes the shadow strip at its top, so a press on the shadow
            // counts as inside.
            const bool inSheet = QRectF(QPointF(0, 0), QSizeF(m_sheet->size())).contains(m_sheet->mapFromGlobal(g));
            // A press that does not qualify also clears an earlier one, so a later release cannot
            // pair with a stale position.
            m_pressAt = inArea && !inSheet ? std::optional<QPointF>(g) : std::nullopt;
        } else if (m_pressAt) {
            // The distance is a straight line: a release 10 right and 10 down of the press is
            // about 14.1 away and counts as a tap, while 15 and 15 is about 21.2 and does not.
            const bool tap = QLineF(*m_pressAt, g).length() <= kTapSlop;
            m_pressAt.reset();
            if (tap) {
                // Later, so whatever the tap is for sees it before the sheet starts closing.
                QPointer<DismissibleBottomSheet> sheet = m_sheet;
                QTimer::singleShot(0, m_sheet, [sheet] {
                    if (sheet)
                        sheet->m_behaviour->requestDismiss();
                });
            }
        }
        return false;
    }

private:
    DismissibleBottomSheet *m_sheet;
    std::optional<QPointF> m_pressAt;
    quint64 m_lastTimestamp = 0;
    QEvent::Type m_lastType = QEvent::None;
    QPointF m_lastPos;
};

DismissibleBottomSheet::DismissibleBottomSheet(Params params, QWidget *area)
    : QWidget(area), m_params(std::move(params))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const ScaleContext ctx = ScaleContext::from(area);
    const int radius = int(std::lround(AppScale::of(ctx, 16)));

    auto *column = new QVBoxLayout(this);
    // Keeps the content below the shadow strip and half the corner radius. At body size 14 the
    // radius is 13.6 rounded to 14, so the margin is 6 + 7 = 13.
    column->setContentsMargins(0, kShadowBand + radius / 2, 0, 0);
    column->setSpacing(0);
    m_header = m_params.header;
    if (m_header) {
        m_header->setParent(this);
        m_header->setCursor(Qt::SizeVerCursor);
        m_header->installEventFilter(this);
        column->addWidget(m_header);
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (QWidget *s : m_params.slivers)
        list->addWidget(s);
    // Empty space after the last sliver, which lets the end of the content scroll clear of the
    // keyboard and the bottom inset. relayoutPadding sets its height, so it must exist before that
    // call.
    m_bottomPad = new QWidget(content);
    list->addWidget(m_bottomPad);
    // Takes up the spare height when the content is shorter than the viewport, so the slivers stay
    // at the top at their own heights.
    list->addStretch(1);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);  // the sheet's surface shows through
    column->addWidget(m_scroll, 1);
    relayoutPadding();

    SheetBehaviour::Hooks hooks;
    hooks.animate = [this](const SheetBehaviour::Animation &a, std::function<void()> onEnd) {
        animate(a, std::move(onEnd));
    };
    // The timer is bound to this widget, so the callback is dropped if the sheet is deleted first.
    hooks.afterFrame = [this](std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); };
    hooks.currentExtent = [this] { return m_extent; };
    hooks.isShown = [this] { return isVisible(); };
    hooks.measureHeader = [this]() -> std::optional<double> {
        if (!m_header)
            return std::nullopt;
        // A header whose height depends on its width is measured at the sheet's width, or at its
        // own hinted width while the sheet has none. The minimum height is a floor: a hint of 40
        // with a minimum of 56 gives 56.
        const int w = width() > 0 ? width() : m_header->sizeHint().width();
        const int wanted = m_header->hasHeightForWidth() ? m_header->heightForWidth(w) : m_header->sizeHint().height();
        return double(std::max(wanted, m_header->minimumHeight()));
    };
    hooks.availableHeight = [this] { return parentWidget() ? double(parentWidget()->height()) : 0.0; };
    hooks.onDismiss = [this] {
        if (m_params.onDismiss)
            m_params.onDismiss();
    };
    hooks.onOpened = [this] {
        if (m_params.onOpened)
            m_params.onOpened();
    };
    hooks.offerReview = [this](const QString &source) {
        if (m_params.offerReview)
            m_params.offerReview(source);
    };
    m_behaviour = std::make_unique<SheetBehaviour>(
        SheetBehaviour::Config{m_params.maxChildSize, m_params.keyboardAware, m_params.startInPreview,
                               m_params.previewSize},
        std::move(hooks));
    m_behaviour->update(m_params.startInPreview, m_params.dismissRequested);

    m_anim.setDuration(400);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setExtent(v.toDouble()); });
    connect(&m_anim, &QVariantAnimation::finished, this, [this] {
        // The action is taken out before it runs, so it can start another animation whose own end
        // action is then stored without being wiped.
        if (auto end = std::exchange(m_animEnd, nullptr))
            end();
    });
    if (area)
        area->installEventFilter(this);
    m_outside = std::make_unique<OutsideTaps>(this);
    place();
}

DismissibleBottomSheet::~DismissibleBottomSheet()
{
    // Dropped first so that no end action runs while the sheet is being destroyed.
    m_animEnd = nullptr;
    m_anim.stop();
}

void DismissibleBottomSheet::animate(const SheetBehaviour::Animation &a, std::function<void()> onEnd)
{
    // A new animation ends the running one; its end action still runs.
    if (m_anim.state() == QAbstractAnimation::Running) {
        // Stopping an animation before its end emits no finished signal, so the pending action is
        // called by hand here. Taking it out first ensures it runs once.
        auto previous = std::exchange(m_animEnd, nullptr);
        m_anim.stop();
        if (previous)
            previous();
    }
    m_animEnd = std::move(onEnd);
    // Starting from the current extent lets an interrupted animation continue from where the sheet
    // is, without a jump.
    m_anim.setStartValue(m_extent);
    m_anim.setEndValue(m_behaviour->clampExtent(a.target));
    m_anim.setDuration(a.durationMs);
    m_anim.setEasingCurve(a.curve);
    m_anim.start();
}

void DismissibleBottomSheet::setExtent(double e)
{
    e = m_behaviour->clampExtent(e);
    // An unchanged extent neither moves the sheet nor reaches the behaviour, which avoids needless
    // notifications when a drag pushes against a limit.
    if (e == m_extent)
        return;
    m_extent = e;
    place();
    m_behaviour->extentChanged(e);
}

void DismissibleBottomSheet::dragTo(double extent)
{
    // The finger or mouse takes over from a running animation, whose next tick would otherwise
    // overwrite the dragged extent. Its end action still runs, so whoever waits for it is not left
    // hanging.
    m_anim.stop();
    if (auto end = std::exchange(m_animEnd, nullptr))
        end();
    setExtent(extent);
}

void DismissibleBottomSheet::setStartInPreview(bool on)
{
    m_params.startInPreview = on;
    m_behaviour->update(m_params.startInPreview, m_params.dismissRequested);
}

void DismissibleBottomSheet::setDismissRequested(bool requested)
{
    m_params.dismissRequested = requested;
    m_behaviour->update(m_params.startInPreview, m_params.dismissRequested);
}

void DismissibleBottomSheet::setMaxChildSize(double maxChildSize)
{
    m_params.maxChildSize = maxChildSize;
    m_behaviour->setMaxChildSize(maxChildSize);
    // Runs the current extent through the clamp again, now under the new limit; if it still fits,
    // nothing moves.
    setExtent(m_extent);
}

void DismissibleBottomSheet::setKeyboardInset(double inset)
{
    m_keyboardInset = inset;
    relayoutPadding();
    m_behaviour->keyboardInsetChanged(inset);
}

void DismissibleBottomSheet::relayoutPadding()
{
    const ScaleContext ctx = ScaleContext::from(parentWidget());
    // Keyboard and safe-area insets are already logical pixels, so only the 20 is scaled. With
    // insets of 300 and 34 at body size 14 the pad is 300 + 34 + 17 = 351.
    m_bottomPad->setFixedHeight(int(std::lround(m_keyboardInset + ctx.safeArea.bottom() + AppScale::of(ctx, 20))));
}

void DismissibleBottomSheet::place()
{
    QWidget *area = parentWidget();
    if (!area)
        return;
    const ScaleContext ctx = ScaleContext::from(area);
    const int w = std::min(area->width(), int(std::lround(AppScale::of(ctx, 500))));
    // The shadow strip is added on top of the fraction, so the surface itself has the wanted
    // height: an extent of 0.5 in an area 800 high gives 406, of which 400 is surface.
    const int h = int(std::lround(m_extent * area->height())) + kShadowBand;
    setGeometry(area->width() - w, area->height() - h, w, h);
}

void DismissibleBottomSheet::showEvent(QShowEvent *)
{
    // Runs at each show, whereas the first-frame notice below is sent once in the sheet's life,
    // after this event has been handled.
    m_behaviour->setAttached(true);
    if (m_firstShown)
        return;
    m_firstShown = true;
    QPointer<DismissibleBottomSheet> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_behaviour->firstFrameShown();
    });
}

void DismissibleBottomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    kitpaint::paintSheetSurface(p, QRectF(rect()), AppScale::of(ScaleContext::from(this), 16), kShadowBand, 22);
}

bool DismissibleBottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == m_header) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            m_behaviour->headerChanged();
            break;
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                // Global coordinates are needed because the header moves with the sheet during the
                // drag, which would shift a local y under a still pointer.
                m_dragStartY = me->globalPosition().y();
                m_dragStartExtent = m_extent;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging && parentWidget() && parentWidget()->height() > 0) {
                auto *me = static_cast<QMouseEvent *>(event);
                const double dy = me->globalPosition().y() - m_dragStartY;
                // Moving up makes dy negative and the sheet taller: from an extent of 0.5 in an
                // area 800 high, 200 pixels up gives 0.5 + 0.25 = 0.75. Measuring from the press
                // keeps rounding errors from adding up over many moves.
                dragTo(m_dragStartExtent - dy / parentWidget()->height());
            }
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qf
