// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/date_picker.h"

#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/picker_kit.h"
#include "core/utils/localized_date_format.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Shows a layer's date slots as a horizontal wheel in a sliding drawer, with a tab that opens it.
// A change in the view model runs rebuild, which renews slots or labels, then the tab, then the
// layout. Pointer input goes from TapOverlay to scrollBy, fling or tapAt, through setPosition to
// onSelectedItemChanged, which sets the view model's date. They share m_position, a fractional
// slot index that painting, header and hit testing read, and m_programmaticScroll, which mutes
// selection while a tap's animation runs past other slots.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// A fling runs on for this long at its release speed before it settles on a slot.
constexpr double kFlingSeconds = 0.3;
// The animation takes this long whatever the distance, while kFlingSeconds sets the distance: at
// 1000 px/s the wheel travels about 300 px in 400 ms.
constexpr int kFlingMs = 400;
// Scrolling settles on a whole slot once the wheel events pause; settling after each event
// would pull a slow trackpad scroll back before it ever reached the next slot.
constexpr int kSettleDelayMs = 120;
constexpr int kSnapMs = 150;
// One notch of a mouse wheel, as three lines of text.
constexpr double kPixelsPerNotch = 60;

// Built on the first call rather than at program start, when no application object exists yet, and
// then shared by later calls.
const QIcon &calendarIcon()
{
    static const QIcon icon = kiticons::calendar();
    return icon;
}

// Daily slots use a skeleton, so the locale decides the order of month and day. Hourly slots use a
// fixed pattern put in lower case, so that 3PM reads 3pm.
QString slotLabelFor(const QDateTime &date, bool daily, const QString &locale)
{
    return daily ? LocalizedDateFormat::skeleton(date, QStringLiteral("Md"), locale)
                 : LocalizedDateFormat::pattern(date, QStringLiteral("ha"), locale).toLower();
}

}  // namespace

// --- parts ---

// Draws the slots around the selection point; it never takes pointer input (the overlay does).
class DatePicker::Wheel final : public QWidget {
public:
    explicit Wheel(DatePicker *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    // Slot positions are worked out anew from the owner's m_position on each paint, so scrolling
    // needs no child widgets, just an update().
    void paintEvent(QPaintEvent *) override
    {
        const DatePicker &o = *m_owner;
        if (o.m_slots.isEmpty())
            return;
        const ScaleContext ctx = ScaleContext::from(this);
        // The metrics come from the drawer's width, not this widget's, which is narrower by the
        // close button's reserve.
        const Metrics m = metricsFor(ctx, o.m_drawer->width());
        QPainter p(this);
        const double gap = AppScale::of(ctx, 1);
        const double height = AppScale::of(ctx, 40);
        const double top = (m.drawerHeight - height) / 2;
        // This is a drawer coordinate. It can be used here unchanged because layoutParts puts the
        // wheel at the drawer's origin.
        const double centre = o.selectionPointX();
        for (int i = 0; i < o.m_slots.size(); ++i) {
            // The fraction in m_position shifts the whole row. With a spacing of 52 and a position
            // of 2.25, slot 2 is drawn 13 px left of the centre and slot 3 is 39 px right of it.
            const double x = centre + (i - o.m_position) * m.slotSpacing;
            if (x + m.slotSpacing / 2 < 0 || x - m.slotSpacing / 2 > width())
                continue;
            // The spacing is the slot's width plus one gap on either side, so a 52 px extent holds
            // a 50 px box starting 1 px in.
            const QRectF box(x - m.slotSpacing / 2 + gap, top, m.slotWidth, height);
            // The highlight follows m_selectedIndex, not the centre item, so a tapped slot lights
            // up before the wheel has brought it to the selection point.
            PickerOptionButton::paint(p, ctx, box, o.slotLabel(i), i == o.m_selectedIndex, false);
        }
    }

private:
    DatePicker *m_owner;
};

// Catches every pointer input over the wheel: taps choose a slot, drags and wheel events scroll.
class DatePicker::TapOverlay final : public QWidget {
public:
    explicit TapOverlay(DatePicker *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
    {
        setObjectName(QStringLiteral("datePickerTapOverlay"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // Accepted before the button is checked, so that a right or middle press over the wheel
        // doesn't pass on to the chart beneath.
        e->accept();
        if (e->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        m_dragging = false;
        m_press = m_last = e->position();
        m_samples.clear();
        // The press is the first velocity sample, so a drag of a single move event still has two
        // points to measure between.
        m_samples.push_back({e->position(), e->timestamp()});
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        e->accept();
        if (!m_pressed)
            return;
        // Until the pointer has moved this far the press still counts as a tap, and nothing
        // scrolls.
        if (!m_dragging && QLineF(e->position(), m_press).length() < QApplication::startDragDistance())
            return;
        if (!m_dragging) {
            m_dragging = true;
            // Measuring starts at the press point, so the distance spent reaching the threshold is
            // scrolled too and the wheel stays under the finger.
            m_last = m_press;
        }
        const QPointF d = e->position() - m_last;
        m_last = e->position();
        // The axis with the larger movement wins. A drag to the left or downwards gives a positive
        // delta, towards newer slots. No settling is asked for, as the wheel must not snap while
        // it is held.
        m_owner->scrollBy(std::abs(d.x()) >= std::abs(d.y()) ? -d.x() : d.y(), false);
        m_samples.push_back({e->position(), e->timestamp()});
        // Old samples are dropped so that the release speed reflects about the last 100 ms of the
        // drag and not its average. Two are kept in any case, since a speed needs both ends.
        while (m_samples.size() > 2 && e->timestamp() - m_samples.front().time > 100)
            m_samples.erase(m_samples.begin());
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        if (!m_pressed || e->button() != Qt::LeftButton)
            return;
        m_pressed = false;
        // The threshold was never passed, so this was a tap. Its x is a drawer coordinate because
        // the overlay starts at the drawer's left edge.
        if (!m_dragging) {
            m_owner->tapAt(e->position().x());
            return;
        }
        QPointF v;
        if (m_samples.size() >= 2) {
            const Sample &a = m_samples.front();
            const Sample &b = m_samples.back();
            const double dt = double(b.time - a.time) / 1000.0;
            // Samples with equal timestamps would divide by zero. The speed then stays zero, and
            // the fling below merely settles on the nearest slot.
            if (dt > 0)
                v = (b.pos - a.pos) / dt;
        }
        // Uses the same axis rule and signs as the drag. A move of -80 px in 100 ms is -800 px/s,
        // which becomes a fling of +800 towards newer slots.
        m_owner->fling(std::abs(v.x()) >= std::abs(v.y()) ? -v.x() : v.y());
    }

    void wheelEvent(QWheelEvent *e) override
    {
        e->accept();
        // Pixel deltas come from trackpads; a mouse wheel only reports its notches.
        QPointF d = e->pixelDelta();
        // Qt reports 120 units for a usual wheel notch, so one notch becomes 60 px, a little over
        // one slot at a spacing of 52.
        if (d.isNull())
            d = QPointF(e->angleDelta()) / 120.0 * kPixelsPerNotch;
        // Qt counts a scroll up as positive; the wheel moves towards newer slots on a scroll down.
        d = -d;
        // Vertical movement wins a tie. The default settle argument applies, as wheel events have
        // no release that could end the scroll.
        m_owner->scrollBy(std::abs(d.y()) >= std::abs(d.x()) ? d.y() : d.x());
    }

private:
    struct Sample {
        QPointF pos;
        // Milliseconds, as the event's timestamp gives them.
        quint64 time;
    };
    DatePicker *m_owner;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_press;
    QPointF m_last;
    std::vector<Sample> m_samples;
};

// The date under the selection point, in a small pill at the drawer's top left.
class DatePicker::Header final : public QWidget {
public:
    explicit Header(DatePicker *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
    {
        setObjectName(QStringLiteral("datePickerHeader"));
        // The header is created after the tap overlay and lies above it, so without this it would
        // swallow taps and drags that start on the pill.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // The pill sizes itself to its text, so this must run whenever the position, the slots or the
    // locale change. With no text it shrinks to nothing.
    void refresh()
    {
        const QString text = m_owner->headerText();
        const ScaleContext ctx = ScaleContext::from(this);
        if (text.isEmpty()) {
            resize(0, 0);
        } else {
            const QMarginsF pad = InfoTextStyle::pillPadding(ctx);
            // The huge width limit means the text is measured in full and never elided here.
            const QSizeF t = TextBlock::measure(text, style(ctx), 1e6, TextBlock::Mode::Elide);
            // Rounded up, because a box even a fraction of a pixel too narrow would make the paint
            // step cut the text with an ellipsis.
            resize(int(std::ceil(t.width() + pad.left() + pad.right())),
                   int(std::ceil(t.height() + pad.top() + pad.bottom())));
        }
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_text.isEmpty())
            return;
        const ScaleContext ctx = ScaleContext::from(this);
        QPainter p(this);
        InfoTextStyle::paintPill(p, QRectF(rect()));
        TextBlock::paint(p, QRectF(rect()) - InfoTextStyle::pillPadding(ctx), m_text, style(ctx), Qt::AlignCenter,
                         TextBlock::Mode::Elide);
    }

private:
    // Measuring and painting must use the same style, or the text would no longer fit the box that
    // refresh computed.
    static TextStyle style(const ScaleContext &ctx) { return InfoTextStyle::of(ctx, {std::nullopt, 600, {}}); }

    DatePicker *m_owner;
    QString m_text;
};

// --- DatePicker ---

DatePicker::Metrics DatePicker::metricsFor(const ScaleContext &c, double stackWidth)
{
    // At a scale of 1 these give a drawer 104 high, slots of 50 at a spacing of 52, and 52 kept
    // free on the right.
    const double s40 = AppScale::of(c, 40);
    const double s2 = AppScale::of(c, 2);
    const double s50 = AppScale::of(c, 50);
    const double triggerBottom = pickerkit::triggerColumnBottom(c, 1);
    // The values are matched to the struct's fields by position, so their order must follow the
    // declaration. A negative stack width counts as zero, and the 560 cap is not scaled.
    return Metrics{std::min(std::max(0.0, stackWidth), double(kMaxDrawerWidth)),
                   s40 + 64,
                   s50,
                   s2 + s50,
                   s40 + s2 + 10,
                   triggerBottom,
                   triggerBottom - 32};
}

// The view model is held by reference and must outlive the picker. The parts and animations have
// to exist before the first rebuild, which uses nearly all of them.
DatePicker::DatePicker(MapViewModel &viewModel, QWidget *stack)
    : QWidget(stack), m_vm(viewModel), m_scrollAnimation(new QVariantAnimation(this)), m_settleTimer(new QTimer(this)),
      m_drawerAnimation(new QVariantAnimation(this)), m_triggerAnimation(new QVariantAnimation(this)),
      m_swapAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("DatePicker"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);

    m_drawer = new QWidget(this);
    m_drawer->setObjectName(QStringLiteral("datePickerDrawer"));
    m_wheel = new Wheel(this, m_drawer);
    m_tapOverlay = new TapOverlay(this, m_drawer);
    m_header = new Header(this, m_drawer);
    m_closeButton = new PickerCloseButton([vm = &m_vm] { vm->toggleDatePickerDrawer(); }, m_drawer);

    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setPosition(v.toDouble()); });
    // Qt emits finished at the natural end, not when stop() interrupts a run, so code that stops
    // this animation has to reset the flag itself.
    connect(m_scrollAnimation, &QVariantAnimation::finished, this, [this] { m_programmaticScroll = false; });
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(kSettleDelayMs);
    // Settling is not programmatic, so a slot that becomes the centre on the way is still
    // selected. A position of 2.6 glides to 3.
    connect(m_settleTimer, &QTimer::timeout, this, [this] { animateTo(std::round(m_position), kSnapMs, false); });
    const auto relayout = [this] { layoutParts(); };
    pickerkit::followSlide(m_drawerAnimation, this, &m_drawerOffset, relayout);
    pickerkit::followSlide(m_triggerAnimation, this, &m_triggerOffset, relayout);
    m_swapAnimation->setStartValue(1.0);
    m_swapAnimation->setEndValue(0.0);
    pickerkit::followSlide(m_swapAnimation, this, &m_swapProgress, relayout, kTriggerSwapMs);
    // Once the old tab has slid out it is deleted, and the new layout takes its box out of the
    // pointer mask.
    connect(m_swapAnimation, &QVariantAnimation::finished, this, [this] {
        delete m_outgoingTrigger.data();
        layoutParts();
    });

    // Taken before the first rebuild, so that the version the picker starts with doesn't count as
    // a change of date.
    m_displayVersion = m_vm.dateVersion();
    m_displayDate = m_vm.selectedDate();
    connect(&m_vm, &MapViewModel::changed, this, &DatePicker::rebuild);
    pickerkit::coverStack(this, [this] { layoutParts(); });
    rebuild();
    // The first placement is where the state says, without sliding.
    m_drawerAnimation->stop();
    m_triggerAnimation->stop();
    // The flags start as true, so a picker created closed starts no slide in rebuild and its
    // offset would still be 0, in view. Setting the offsets from the flags puts both parts in
    // their final place.
    m_drawerOffset = m_drawerOut ? 1 : 0;
    m_triggerOffset = m_triggerOut ? 1 : 0;
    layoutParts();
    // Another catalogue is another locale: the dates are written anew.
    followKitTexts(this, [this](const AppLocalizations &) {
        // relabel leaves the texts alone if the locale's name is still the same.
        relabel();
        updateTrigger();
        m_wheel->update();
        m_header->refresh();
    });
}

DatePicker::~DatePicker() = default;

// Defined here because the conversion to QWidget needs the full TapOverlay class, which the header
// merely declares.
QWidget *DatePicker::tapOverlay() const { return m_tapOverlay; }

// The nearest localization scope among this widget and its ancestors decides. Without one, the
// default QLocale is used.
QString DatePicker::localeName() const
{
    for (const QWidget *w = this; w; w = w->parentWidget()) {
        if (const LocalizationScope *scope = LocalizationScope::attachedTo(w))
            return scope->locale().name();
    }
    return QLocale().name();
}

// Runs on each change of the view model, including those caused by the picker's own setDate. An
// equal config therefore keeps the slots and the wheel's position, so choosing a date doesn't
// break off a scroll.
void DatePicker::rebuild()
{
    const DatePickerConfig config = m_vm.datePickerConfig();
    if (!m_config || !(config == *m_config))
        rebuildSlots(config);
    else
        relabel();
    updateTrigger();

    const bool drawerOut = !m_vm.isDatePickerOpen();
    if (drawerOut != m_drawerOut) {
        m_drawerOut = drawerOut;
        // The slide starts from the current offset, so a drawer reversed halfway turns round where
        // it is instead of jumping.
        pickerkit::runFrom(m_drawerAnimation, m_drawerOffset, drawerOut ? 1.0 : 0.0);
    }
    layoutParts();
}

void DatePicker::rebuildSlots(const DatePickerConfig &config)
{
    const Clock &clock = m_vm.clock();
    m_config = config;
    m_slots.clear();
    const int count = config.slotCount(clock);
    m_slots.reserve(count);
    for (int i = 0; i < count; ++i)
        m_slots.push_back({config.slotAt(i, clock), i});
    m_selectedIndex = visualIndexFor(config.indexOfNearest(m_vm.selectedDate(), clock));
    // Clearing the cached locale forces relabel to write new texts, even when the new window has
    // as many slots as the old one.
    m_labelsLocale.clear();
    relabel();
    // A new window starts afresh at the selected slot, without animation.
    m_scrollAnimation->stop();
    // The stop above may cut a tap's animation short without a finished signal. Left set, the flag
    // would keep later scrolls from selecting anything.
    m_programmaticScroll = false;
    m_position = std::max(0, m_selectedIndex);
    // The centre is recorded directly instead of through setPosition, which would report each slot
    // between the old and new centre as a choice and set the view model's date.
    m_reportedCentre = centreItem();
    m_wheel->update();
    m_header->refresh();
}

// Formatting is skipped while locale and slot count are unchanged, since rebuild calls this on
// each view model change. Slots replaced by others of equal count need m_labelsLocale cleared
// first.
void DatePicker::relabel()
{
    const QString locale = localeName();
    if (locale == m_labelsLocale && m_labels.size() == m_slots.size())
        return;
    m_labelsLocale = locale;
    // A step of 24 hours or more is labelled with dates, a shorter one with hours.
    const bool daily = m_config && m_config->step().count() >= kDayMs;
    m_labels.clear();
    m_headers.clear();
    for (const VisualSlot &slot : std::as_const(m_slots)) {
        m_labels << slotLabelFor(slot.date, daily, locale);
        m_headers << LocalizedDateFormat::skeleton(slot.date, QStringLiteral("MMMEd"), locale);
    }
}

int DatePicker::visualIndexFor(int index) const
{
    for (int i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].index == index)
            return i;
    }
    // An index that isn't found, or an empty list, gives 0, so m_selectedIndex can be 0 while
    // there are no slots. Code that looks up a slot has to check its bounds.
    return 0;
}

QDateTime DatePicker::slotDate(int position) const
{
    return position >= 0 && position < m_slots.size() ? m_slots[position].date : QDateTime();
}

// Checked against the labels and not the slots, because the two lists are filled one after the
// other.
QString DatePicker::slotLabel(int position) const
{
    return position >= 0 && position < m_labels.size() ? m_labels[position] : QString();
}

QString DatePicker::headerText() const
{
    if (m_slots.isEmpty())
        return {};
    // Rounds as centreItem does, so the header changes when the wheel is halfway between two
    // slots.
    const int i = std::clamp(int(std::lround(m_position)), 0, int(m_slots.size()) - 1);
    return i < m_headers.size() ? m_headers[i] : QString();
}

int DatePicker::centreItem() const
{
    if (m_slots.isEmpty())
        return 0;
    return std::clamp(int(std::lround(m_position)), 0, int(m_slots.size()) - 1);
}

// Moves the selection point from the left end at the oldest slot to the right end at the newest,
// so that neither end leaves a large part of the wheel empty.
double DatePicker::selectionShift() const
{
    const int n = int(m_slots.size());
    // A single slot stays in the middle, and the division by n - 1 below never sees zero.
    if (n < 2)
        return 0;
    const Metrics m = metricsFor(ScaleContext::from(this), m_drawer->width());
    const double p = std::clamp(m_position / (n - 1), 0.0, 1.0);
    const double w = m.drawerWidth;
    // With a width of 560, slots of 50 and a reserve of 52, gL is -245 and gR is 203, so the point
    // runs from x = 35 to x = 483. The limits at zero keep a narrow drawer from swapping the two
    // ends.
    const double gL = std::min(0.0, -w / 2 + 10 + m.slotWidth / 2);
    const double gR = std::max(0.0, w / 2 - m.rightReserve - m.slotWidth / 2);
    return gL + (gR - gL) * p;
}

double DatePicker::selectionPointX() const { return m_drawer->width() / 2.0 + selectionShift(); }

// A scroll that is waiting for its settle timer counts as moving too, as the wheel may yet glide
// to a whole slot.
bool DatePicker::isScrollAnimating() const
{
    return m_scrollAnimation->state() == QAbstractAnimation::Running || m_settleTimer->isActive();
}

void DatePicker::setPosition(double position)
{
    // With no slots the last index is 0 and not -1, which keeps the clamp's bounds in order.
    const double last = std::max(0.0, double(m_slots.size()) - 1);
    m_position = std::clamp(position, 0.0, last);
    m_wheel->update();
    m_header->refresh();
    // A notch can carry the wheel past more than one slot: each one passed is reported in turn,
    // as on a wheel that turns through every slot.
    const int centre = centreItem();
    if (m_reportedCentre < 0) {
        m_reportedCentre = centre;
        onSelectedItemChanged(centre);
    }
    while (centre != m_reportedCentre) {
        m_reportedCentre += centre > m_reportedCentre ? 1 : -1;
        onSelectedItemChanged(m_reportedCentre);
    }
}

void DatePicker::animateTo(double position, int durationMs, bool programmatic)
{
    // Both sources of movement are stopped first, or a pending settle would later take over from
    // the new animation.
    m_settleTimer->stop();
    m_scrollAnimation->stop();
    m_programmaticScroll = programmatic;
    // Already there, so no animation runs and no finished signal would clear the flag. It is
    // cleared here, and the position is set exactly.
    if (std::abs(position - m_position) < 1e-6) {
        m_programmaticScroll = false;
        setPosition(position);
        return;
    }
    m_scrollAnimation->setDuration(durationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_scrollAnimation->setStartValue(m_position);
    m_scrollAnimation->setEndValue(position);
    m_scrollAnimation->start();
}

void DatePicker::scrollBy(double deltaPixels, bool settle)
{
    if (m_slots.isEmpty() || deltaPixels == 0)
        return;
    const Metrics m = metricsFor(ScaleContext::from(this), m_drawer->width());
    // A user scroll takes over from any running movement, a tap's included.
    m_scrollAnimation->stop();
    m_programmaticScroll = false;
    // Pixels become slots here: a 60 px notch at a spacing of 52 moves the wheel by about 1.15
    // slots.
    setPosition(m_position + deltaPixels / m.slotSpacing);
    // Starting the timer again restarts its delay, so it fires after the last event of a series. A
    // drag stops it instead.
    if (settle)
        m_settleTimer->start();
    else
        m_settleTimer->stop();
}

void DatePicker::fling(double velocity)
{
    if (m_slots.isEmpty())
        return;
    const Metrics m = metricsFor(ScaleContext::from(this), m_drawer->width());
    const double last = std::max(0.0, double(m_slots.size()) - 1);
    // From slot 4 at 800 px/s the wheel would run 240 px, about 4.6 slots, so it aims for slot 9.
    // The target is a whole slot within the list, and no settling is needed afterwards.
    const double target = std::clamp(std::round(m_position + velocity * kFlingSeconds / m.slotSpacing), 0.0, last);
    animateTo(target, kFlingMs, false);
}

void DatePicker::tapAt(double drawerX)
{
    if (m_slots.isEmpty())
        return;
    const Metrics m = metricsFor(ScaleContext::from(this), m_drawer->width());
    // The tap's distance from the selection point is rounded to whole slots and added to the
    // centre item. A tap 110 px to the right with slot 3 in the centre means slot 5.
    const int target = std::clamp(centreItem() + int(std::lround((drawerX - selectionPointX()) / m.slotSpacing)), 0,
                                  int(m_slots.size()) - 1);
    handleSlotTapped(target);
}

void DatePicker::onSelectedItemChanged(int position)
{
    // During a tap's animation the slots passed are ignored. Otherwise a tap from slot 2 to slot 6
    // would set the dates of 3, 4 and 5 on its way.
    if (!m_config || m_programmaticScroll || position < 0 || position >= m_slots.size()
        || position == m_selectedIndex)
        return;
    // Stored before the date is set, so that a rebuild triggered by the view model already finds
    // the new selection.
    m_selectedIndex = position;
    m_wheel->update();
    m_vm.setDate(m_slots[position].date);
}

void DatePicker::handleSlotTapped(int position)
{
    // A tap on the slot at the selection point confirms it and closes the drawer.
    if (position == centreItem()) {
        m_vm.toggleDatePickerDrawer();
        return;
    }
    // The target is marked as selected at once, so its arrival at the centre is no new selection
    // and the date is set a single time, below.
    m_selectedIndex = position;
    animateTo(position, kTapScrollMs, true);
    m_wheel->update();
    m_vm.setDate(m_slots[position].date);
}

void DatePicker::updateTrigger()
{
    const bool layerShown = m_vm.selectedDataType().has_value() || !m_vm.activeLayers().isEmpty();
    const int version = m_vm.dateVersion();
    bool swapped = false;
    // A new version swaps the tab for one with the new date. The first tab has no predecessor and
    // appears without a swap.
    if (version != m_displayVersion) {
        m_displayVersion = version;
        swapped = m_trigger != nullptr;
    }
    m_displayDate = m_vm.selectedDate();

    PickerTriggerButton::Params params;
    const QString locale = localeName();
    // The text is formatted again when the date or locale has changed, not on each of the many
    // rebuilds.
    if (m_displayDate != m_triggerLabelDate || locale != m_triggerLabelLocale) {
        m_triggerLabelDate = m_displayDate;
        m_triggerLabelLocale = locale;
        m_triggerLabel = LocalizedDateFormat::skeleton(m_displayDate, QStringLiteral("Md"), locale);
    }
    params.label = m_triggerLabel;
    params.icon = calendarIcon();
    params.isActive = layerShown;
    params.onTap = [vm = &m_vm] { vm->toggleDatePickerDrawer(); };

    if (swapped) {
        // The tab of the old date slides out while the new one slides in.
        delete m_outgoingTrigger.data();
        // Just one old tab exists at a time: one still sliding out from an earlier swap was
        // deleted above.
        m_outgoingTrigger = m_trigger;
        // The old tab can still be hit while it slides out, so its action is removed.
        m_outgoingTrigger->setOnTap(nullptr);
        m_trigger = nullptr;
    }
    if (!m_trigger) {
        m_trigger = new PickerTriggerButton(params, this);
        m_trigger->setObjectName(QStringLiteral("datePickerTrigger"));
        // Qt keeps a child hidden if it is added to a parent that is already visible, so it has to
        // be shown explicitly.
        m_trigger->show();
        if (swapped) {
            // Puts the new tab at the far end of its slide before the layout that follows in
            // rebuild, so that it doesn't flash at its resting place.
            m_swapProgress = 1;
            m_swapAnimation->stop();
            m_swapAnimation->start();
        }
    } else {
        m_trigger->setParams(params);
    }

    // The tab gives way to the open drawer, and it also stays away while the chart has no data
    // type or layer to date.
    const bool out = m_vm.isDatePickerOpen() || !layerShown;
    if (out != m_triggerOut) {
        m_triggerOut = out;
        pickerkit::runFrom(m_triggerAnimation, m_triggerOffset, out ? 1.0 : 0.0);
    }
}

QRect DatePicker::triggerRestingBox() const
{
    const Metrics m = metricsFor(ScaleContext::from(this), width());
    // Uses the target flag and not the animated offset, so the answer is the same during a slide
    // as after it.
    return pickerkit::triggerBox(this, m_trigger->boxSize(), m.triggerBottom, m_triggerOut ? 1 : 0);
}

QRect DatePicker::drawerRestingGeometry() const
{
    const Metrics m = metricsFor(ScaleContext::from(this), width());
    const int w = int(std::lround(m.drawerWidth));
    const int x = pickerkit::panelLeft(this, w, m_drawerOut ? 1 : 0);
    return QRect(x, int(std::lround(height() - m.drawerBottom - m.drawerHeight)), w, int(std::lround(m.drawerHeight)));
}

// Places the parts from the animated offsets. The slide animations call it as they run, so it has
// to stay cheap and must not start animations itself.
void DatePicker::layoutParts()
{
    const ScaleContext ctx = ScaleContext::from(this);
    // Measured from the picker's own width, as the drawer gets its size just below. Other methods
    // read that size from the drawer.
    const Metrics m = metricsFor(ctx, width());
    const int w = int(std::lround(m.drawerWidth));
    const int h = int(std::lround(m.drawerHeight));
    m_drawer->setGeometry(pickerkit::panelLeft(this, w, m_drawerOffset),
                          int(std::lround(height() - m.drawerBottom - m.drawerHeight)), w, h);
    // The wheel and the overlay end before the close button's reserve, so the overlay cannot take
    // the button's clicks.
    const int wheelWidth = std::max(0, int(std::lround(w - m.rightReserve)));
    m_wheel->setGeometry(0, 0, wheelWidth, h);
    m_tapOverlay->setGeometry(0, 0, wheelWidth, h);
    m_header->move(10, 0);
    const QSize close = m_closeButton->boxSize();
    m_closeButton->setBoxGeometry(QRect(w - 10 - close.width(), (h - close.height()) / 2, close.width(), close.height()));

    if (m_trigger) {
        // A swapped tab slides one and a half widths along as it comes and goes.
        const QSize box = m_trigger->boxSize();
        // triggerBox takes offsets in units of the hidden distance, so the slide of one and a half
        // tab widths is converted to that unit.
        const double swap = 1.5 * box.width() / pickerkit::kTriggerHiddenOffset;
        // As the progress runs from 1 to 0, the new tab comes in from the full swap distance while
        // the old one moves out to it.
        m_trigger->setBoxGeometry(pickerkit::triggerBox(this, box, m.triggerBottom, m_triggerOffset + m_swapProgress * swap));
        if (m_outgoingTrigger)
            m_outgoingTrigger->setBoxGeometry(
                pickerkit::triggerBox(this, box, m.triggerBottom, m_triggerOffset + (1 - m_swapProgress) * swap));
    }
    // The mask is built from the geometry just set, so it has to be renewed after each layout, or
    // clicks would land where the parts used to be.
    updateMask();
}

void DatePicker::updateMask()
{
    // Only the tab and the drawer take the pointer; the chart beneath stays reachable elsewhere.
    QRegion region;
    if (m_trigger)
        region += m_trigger->geometry();
    if (m_outgoingTrigger)
        region += m_outgoingTrigger->geometry();
    region += m_drawer->geometry();
    pickerkit::takePointerOnlyIn(this, region);
}

}  // namespace qf
