// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/settings/instruments_source_card.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/instruments/instruments_view_model.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/settings/settings_icons.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/expand_chevron.h"
#include "core/ui/widgets/expandable_surface.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_menu_button.h"
#include "core/ui/widgets/settings_rows.h"
#include "core/ui/widgets/settings_switch.h"
#include "core/ui/widgets/settings_text_field.h"
#include "core/utils/clock.h"
#include "core/utils/number_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

namespace {

// Shows one instrument source as an expandable card and passes the user's edits to the view model.
// Typed text is kept in m_fields and goes out through a restartable timer and saveNow(), while
// menus and switches send their change at once. Changes come back through setSource() and
// refresh(), which bring header, badges and body in line with m_source. The view model, not the
// card, holds which source is open. The body is replaced as a whole when its rows change, so its
// controls must not be held beyond a rebuild.
QString transportText(NmeaTransport t, const AppLocalizations &l)
{
    switch (t) {
    case NmeaTransport::udp:
        return l.settingsInstrumentsUdp();
    case NmeaTransport::serial:
        return l.settingsInstrumentsSerial();
    case NmeaTransport::tcp:
        // Leaves the switch for the return below, so a value outside the enumerators also gets a
        // text.
        break;
    }
    return l.settingsInstrumentsTcp();
}

// Gives no value for text that is not a whole decimal number in int range, so the caller can keep
// what is stored: " 4800 " gives 4800, while "" and "48a" give nothing.
std::optional<int> readInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<double> readDecimal(const QString &text)
{
    // Only the decimal point: a comma typed by habit keeps the stored value.
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // The parser also accepts words such as "inf" and "nan"; the finite check keeps those out of
    // the stored offsets.
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

// Idle is handled after the switch, so a tone without its own case also ends up grey instead of
// leaving the function without a result.
QColor badgeToneColor(BadgeTone tone)
{
    switch (tone) {
    case BadgeTone::live:
        return QColor::fromRgba(0xFF34C759);
    case BadgeTone::waiting:
        return QColor::fromRgba(0xFFFF9500);
    case BadgeTone::error:
        return QColor::fromRgba(0xFFD32F2F);
    case BadgeTone::idle:
        break;
    }
    QColor grey = QColor::fromRgba(0xFF666666);
    grey.setAlpha(140);
    return grey;
}

InstrumentsStatusBadge::InstrumentsStatusBadge(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Changes only what differs, so callers may call it on every refresh. A repeated label and tone
// cost no repaint, and m_repaints counts only the calls that did ask for one.
void InstrumentsStatusBadge::set(const QString &label, BadgeTone tone, const QString &accessibleText)
{
    // Compared apart from label and tone: the spoken text must stay current even when the early
    // return below skips the painting.
    if (accessibleText != accessibleName())
        setAccessibleName(accessibleText);
    if (label == m_label && tone == m_tone)
        return;
    // Only the label enters sizeHint(), so a change of tone alone needs a repaint but no new
    // layout. It must be worked out before m_label is overwritten.
    const bool resized = label != m_label;
    m_label = label;
    m_tone = tone;
    if (resized)
        updateGeometry();
    ++m_repaints;
    update();
}

// Must use the same gap (6) and dot (7) as paintEvent(), or the text is cut or the dot moves away
// from it. Unscaled, a text 40.3 wide gives 40.3 + 6 + 7 = 53.3, so the badge asks for 54.
QSize InstrumentsStatusBadge::sizeHint() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    // The huge width limit means the text is measured in full, never in its elided form.
    const QSizeF text = TextBlock::measure(m_label, AppScale::settingsBadgeLabel(ctx), 1e6, TextBlock::Mode::Elide);
    const double w = text.width() + AppScale::of(ctx, 6) + AppScale::of(ctx, 7);
    // Rounded up, since losing a fraction of a pixel would be enough to elide the label. The
    // height never falls below the dot, even with an empty label.
    return {int(std::ceil(w)), int(std::ceil(std::max(text.height(), AppScale::of(ctx, 7))))};
}

void InstrumentsStatusBadge::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double dot = AppScale::of(ctx, 7);
    const double gap = AppScale::of(ctx, 6);
    const bool rtl = isRightToLeft();
    // The text gets what dot and gap leave over: in a badge 54 wide with a dot of 7 and a gap of
    // 6, that is 41. Left to right it starts at 0 and the dot at 47; right to left the dot is at 0
    // and the text starts at 13.
    const double textWidth = width() - dot - gap;
    const QRectF textRect(rtl ? dot + gap : 0, 0, textWidth, height());
    TextBlock::paint(p, textRect, m_label, AppScale::settingsBadgeLabel(ctx),
                     Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), TextBlock::Mode::Elide);
    const double x = rtl ? 0 : width() - dot;
    p.setPen(Qt::NoPen);
    p.setBrush(badgeToneColor(m_tone));
    p.drawEllipse(QRectF(x, (height() - dot) / 2, dot, dot));
}

// Text for the port field. A port of 0 or less counts as not set and shows the transport's default
// instead; a serial source has no port and gives an empty text. The defaults must match those in
// chooseTransport().
QString InstrumentsSourceCard::portTextFor(const NmeaSourceConfig &source)
{
    if (source.port > 0)
        return QString::number(source.port);
    switch (source.transport) {
    case NmeaTransport::tcp:
        return QStringLiteral("10110");
    case NmeaTransport::udp:
        return QStringLiteral("10112");
    case NmeaTransport::serial:
        break;
    }
    return {};
}

// Zero is written out by hand, which also turns a negative zero into a plain "0".
QString InstrumentsSourceCard::offsetText(double meters)
{
    return meters == 0 ? QStringLiteral("0") : formatNumber(meters);
}

InstrumentsSourceCard::InstrumentsSourceCard(InstrumentsViewModel &vm, Clock &clock, NmeaSourceConfig source,
                                             QWidget *parent)
    : QWidget(parent), m_vm(vm), m_source(std::move(source)), m_saveTimer(clock.createTimer())
{
    // Single shot: one run of edits ends in one saveNow(), and the timer's active state then tells
    // whether a save is still due.
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer.get(), &ClockTimer::timeout, this, &InstrumentsSourceCard::saveNow);
    // Must come before the surface is built, because buildBody() fills its text fields from
    // m_fields.
    setFieldsFrom(m_source);

    const ScaleContext ctx = ScaleContext::from(parent);
    ExpandableSurface::Params p;
    p.expanded = isOpen();
    // Writes only to the view model; refresh() then sets the surface to match. Closing clears the
    // id, and opening replaces it, so at most one source is the expanded one.
    p.onToggle = [this] {
        m_vm.setExpandedSourceId(isOpen() ? std::nullopt : std::optional<QString>(m_source.id));
    };
    p.padding = AppScale::settingsCardPadding(ctx);
    p.headerBuilder = [this](QWidget *parent, ExpandChevron *chevron) {
        QWidget *header = buildHeader(parent);
        // buildHeader() has just set m_headerTop, so it has to run first. The chevron goes in last
        // and stays at the end of the top row, whether or not the badges are there.
        static_cast<QHBoxLayout *>(m_headerTop->layout())->addWidget(chevron, 0, Qt::AlignVCenter);
        return header;
    };
    p.dividerBuilder = [](QWidget *parent) { return buildSettingsDivider(parent); };
    p.bodyBuilder = [this](QWidget *parent) {
        // The slot stays for as long as the surface keeps it, while rebuildBody() swaps the widget
        // inside. m_bodySlot must be set before that call, which does nothing without it.
        auto *slot = new QWidget(parent);
        auto *l = new QVBoxLayout(slot);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        m_bodySlot = slot;
        rebuildBody();
        return slot;
    };
    // Parented at once, so what the surface builds is sized at the page's scale.
    auto *inner = new QWidget(this);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    m_surface = new ExpandableSurface(std::move(p), inner);
    innerLayout->addWidget(m_surface);
    auto *card = new SettingsCard(inner, this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(card);
    refreshBadges();
}

InstrumentsSourceCard::~InstrumentsSourceCard()
{
    // What was typed in the last half second is not lost when the settings close at once.
    if (savePending()) {
        m_saveTimer->stop();
        // Saves only if the view model still lists this source, so that closing the card of a
        // removed source does not write it back.
        for (const NmeaSourceConfig &s : m_vm.sources()) {
            if (s.id == m_source.id) {
                saveNow();
                // Leaves the loop right after the save, which may change the list being walked.
                break;
            }
        }
    }
}

// With no expanded id the comparison is false for every card, even one whose source id is empty.
bool InstrumentsSourceCard::isOpen() const { return m_vm.expandedSourceId() == m_source.id; }

bool InstrumentsSourceCard::savePending() const { return m_saveTimer->isActive(); }

// Overwrites all typed text, so it is used only for a new card or when the card takes over another
// source.
void InstrumentsSourceCard::setFieldsFrom(const NmeaSourceConfig &source)
{
    m_fields.name = source.name;
    m_fields.host = source.host;
    m_fields.port = portTextFor(source);
    m_fields.stern = offsetText(source.antennaOffsetSternMeters);
    m_fields.starboard = offsetText(source.antennaOffsetStarboardMeters);
    m_fields.baud = QString::number(source.baudRate);
}

// Builds both places the badges can stand in: the top row, where they start, and a hidden row
// below it. layoutHeader() moves them later, once the card's width is known.
QWidget *InstrumentsSourceCard::buildHeader(QWidget *parent)
{
    const ScaleContext ctx = ScaleContext::from(parent);
    auto *header = new QWidget(parent);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QWidget(header);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(0);
    auto *texts = new QWidget(top);
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(px(AppScale::of(ctx, 2)));
    m_title = new KitText(QString(), AppScale::settingsLabel(ctx), texts, TextBlock::Mode::Elide);
    m_subtitle = new KitText(QString(), AppScale::settingsMetaSecondary(ctx), texts, TextBlock::Mode::Elide);
    textColumn->addWidget(m_title);
    textColumn->addWidget(m_subtitle);
    // The texts take all spare width, so long names are elided while the badges keep their own
    // size.
    topRow->addWidget(texts, 1);

    m_badgeBox = new QWidget(top);
    auto *badges = new QHBoxLayout(m_badgeBox);
    badges->setContentsMargins(0, 0, 0, 0);
    for (auto &b : m_badges) {
        b = new InstrumentsStatusBadge(m_badgeBox);
        badges->addWidget(b);
    }
    badges->addStretch(1);
    // The order here matters to layoutHeader(): texts at index 0, this space at 1, the badges at
    // 2, the next space at 3.
    topRow->addSpacing(px(AppScale::of(ctx, 8)));
    topRow->addWidget(m_badgeBox);
    topRow->addSpacing(px(AppScale::of(ctx, 4)));
    column->addWidget(top);

    auto *bottom = new QWidget(header);
    auto *bottomRow = new QVBoxLayout(bottom);
    bottomRow->setContentsMargins(0, px(AppScale::of(ctx, 8)), 0, 0);
    column->addWidget(bottom);
    bottom->hide();
    m_headerTop = top;
    m_headerBottom = bottom;
    // The labels were created empty and get their text here.
    refreshHeaderTexts();
    return header;
}

// Moves the one badge box between the two rows instead of keeping two sets, so refreshBadges()
// need not know the layout. It runs on every resize and show, and returns early when the width
// stays on the same side of kNarrowWidth.
void InstrumentsSourceCard::layoutHeader()
{
    if (!m_badgeBox || !m_headerTop || !m_headerBottom)
        return;
    const bool narrow = width() < kNarrowWidth;
    if (narrow == m_narrow && m_badgeBox->parentWidget())
        return;
    m_narrow = narrow;
    const ScaleContext ctx = ScaleContext::from(this);
    auto *badges = static_cast<QHBoxLayout *>(m_badgeBox->layout());
    badges->setSpacing(px(AppScale::of(ctx, narrow ? 12 : 18)));
    auto *top = static_cast<QHBoxLayout *>(m_headerTop->layout());
    if (narrow) {
        top->removeWidget(m_badgeBox);
        m_badgeBox->setParent(m_headerBottom);
        m_headerBottom->layout()->addWidget(m_badgeBox);
        m_headerBottom->show();
    } else if (m_badgeBox->parentWidget() != m_headerTop) {
        m_headerBottom->layout()->removeWidget(m_badgeBox);
        m_badgeBox->setParent(m_headerTop);
        // Index 2 puts the box back between the two spaces, which stay in the top row while the
        // badges are away.
        top->insertWidget(2, m_badgeBox);
        m_headerBottom->hide();
    }
    // Giving a widget a new parent hides it, so without this the badges would vanish after a move.
    m_badgeBox->show();
}

void InstrumentsSourceCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutHeader();
}

void InstrumentsSourceCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutHeader();
    if (m_firstShown)
        return;
    m_firstShown = true;
    // The default port shown in the field is stored too, once the card has been seen.
    if (m_source.port < 1 && m_source.transport != NmeaTransport::serial) {
        // Waits for the event loop and checks again, so a card shown only for a moment stores
        // nothing. The timer is tied to this card and is dropped with it. For a TCP source with
        // port 0 the field reads "10110", and the delayed save then stores 10110.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                save();
        });
    }
}

void InstrumentsSourceCard::refreshHeaderTexts()
{
    if (m_title)
        m_title->setText(m_source.displayLabel());
    if (m_subtitle)
        m_subtitle->setText(m_source.transportEndpointLabel());
}

// Works out all three badges from the view model. The first shows the link; the other two show
// whether data arrives, so they are visible only while the link is connected.
void InstrumentsSourceCard::refreshBadges()
{
    if (!m_badges[0])
        return;
    const AppLocalizations &l = kitTexts(this);
    // A source without a known status counts as disconnected.
    const NmeaLinkStatus status = m_vm.sourceStatuses().value(m_source.id).value_or(NmeaLinkStatus::disconnected);
    BadgeTone connection = BadgeTone::idle;
    QString connectionText = l.settingsInstrumentsBadgeConnectionDown();
    switch (status) {
    case NmeaLinkStatus::connected:
        connection = BadgeTone::live;
        connectionText = l.settingsInstrumentsBadgeConnectionLive();
        break;
    case NmeaLinkStatus::connecting:
        connection = BadgeTone::waiting;
        connectionText = l.settingsInstrumentsBadgeConnectionConnecting();
        break;
    case NmeaLinkStatus::error:
        connection = BadgeTone::error;
        connectionText = l.settingsInstrumentsBadgeConnectionError();
        break;
    case NmeaLinkStatus::disconnected:
        break;
    }
    m_badges[0]->set(l.settingsInstrumentsBadgeConnection(), connection, connectionText);
    const bool connected = status == NmeaLinkStatus::connected;
    m_badges[1]->setVisible(connected);
    m_badges[2]->setVisible(connected);
    if (!connected)
        return;

    // Starts from the default signals, then takes the view model's current entry for this source,
    // or failing that the last one the position source remembers.
    SourceLiveSignals live;
    if (const auto it = m_vm.liveSignals().constFind(m_source.id); it != m_vm.liveSignals().constEnd())
        live = *it;
    else if (const auto last = m_vm.ownShipSource().lastLiveBySource().constFind(m_source.id);
             last != m_vm.ownShipSource().lastLiveBySource().constEnd())
        live = *last;

    // Position, heading and speed share one badge. It is idle if the source provides none of them,
    // live as soon as any one signal is live, and waiting otherwise.
    const bool nav = m_source.providesKind(NmeaDataKind::position) || m_source.providesKind(NmeaDataKind::heading) ||
                     m_source.providesKind(NmeaDataKind::speed);
    const BadgeTone navTone = !nav ? BadgeTone::idle
                              : (live.positionLive || live.headingLive || live.speedLive) ? BadgeTone::live
                                                                                           : BadgeTone::waiting;
    m_badges[1]->set(l.settingsInstrumentsBadgeGnss(), navTone,
                     navTone == BadgeTone::live      ? l.settingsInstrumentsBadgeGnssReceiving()
                     : navTone == BadgeTone::waiting ? l.settingsInstrumentsBadgeGnssWaiting()
                                                     : l.settingsInstrumentsBadgeGnssOff());
    const bool ais = m_source.providesKind(NmeaDataKind::ais);
    // Idle wins over live: a source whose AIS is switched off shows grey even if AIS signals are
    // marked live.
    const BadgeTone aisTone = !ais ? BadgeTone::idle : live.aisLive ? BadgeTone::live : BadgeTone::waiting;
    m_badges[2]->set(l.settingsInstrumentsBadgeAis(), aisTone,
                     aisTone == BadgeTone::live      ? l.settingsInstrumentsBadgeAisReceiving()
                     : aisTone == BadgeTone::waiting ? l.settingsInstrumentsBadgeAisWaiting()
                                                     : l.settingsInstrumentsBadgeAisOff());
}

// Brings the card in line with the view model without a new source. The surface is touched only
// when its state differs, and the body is rebuilt only when bodyKey() has changed.
void InstrumentsSourceCard::refresh()
{
    if (m_surface->isExpanded() != isOpen())
        m_surface->setExpanded(isOpen());
    if (m_body && bodyKey() != m_bodyKey)
        rebuildBody();
    refreshBadges();
}

// Takes the newest version of the source, or a different one for this place. Text the user is
// still editing has to survive the first case and must not leak into the second.
void InstrumentsSourceCard::setSource(const NmeaSourceConfig &source)
{
    if (source == m_source) {
        refresh();
        return;
    }
    if (source.id != m_source.id) {
        // Another source at this place: its values, Advanced closed.
        m_saveTimer->stop();
        m_source = source;
        setFieldsFrom(source);
        m_advancedOpen = false;
        m_bodyKey.clear();
    } else {
        // The old values are needed to tell an untouched field from an edited one.
        const NmeaSourceConfig old = m_source;
        m_source = source;
        // While a save is due the fields hold newer text than the source does, so they are left
        // alone.
        if (!savePending()) {
            if (source.host != old.host && m_fields.host == old.host)
                m_fields.host = source.host;
            // The field follows the source only if it still shows the old port or is empty. If the
            // port goes from 2000 to 3000, a field reading "2000" becomes "3000", but one reading
            // "2500" stays.
            const QString oldPort = old.port < 1 ? QString() : QString::number(old.port);
            if (source.port != old.port && (m_fields.port == oldPort || m_fields.port.isEmpty()))
                m_fields.port = portTextFor(source);
        }
    }
    refreshHeaderTexts();
    if (m_body)
        rebuildBody();
    refresh();
}

// Sums up what decides the body's rows and switches: source, transport, serial port, whether
// Advanced is open, and a 1 or 0 for each data kind. Text values are left out, so they alone do
// not make refresh() rebuild. An empty key, as setSource() leaves it, matches no built body.
QString InstrumentsSourceCard::bodyKey() const
{
    QStringList parts{m_source.id, nmeaTransportName(m_source.transport), m_source.serialPort,
                      m_advancedOpen ? QStringLiteral("A") : QStringLiteral("-")};
    for (NmeaDataKind k : allNmeaDataKinds())
        parts << (m_source.providesKind(k) ? QStringLiteral("1") : QStringLiteral("0"));
    return parts.join(u'|');
}

// Replaces the body with one built from the present state. Typed text survives because it lives in
// m_fields, not in the controls.
void InstrumentsSourceCard::rebuildBody()
{
    if (!m_bodySlot)
        return;
    if (m_body) {
        // A press handler may be running on the old controls.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = buildBody(m_bodySlot);
    m_bodySlot->layout()->addWidget(m_body);
    // Noted after the build, so refresh() compares against what is really on screen.
    m_bodyKey = bodyKey();
}

void InstrumentsSourceCard::toggleAdvanced()
{
    m_advancedOpen = !m_advancedOpen;
    rebuildBody();
}

// Builds the rows for the chosen transport, then the remove row and the Advanced area. The helper
// lambdas hold body, rows and first by reference, and the Advanced part relies on that to redirect
// them.
QWidget *InstrumentsSourceCard::buildBody(QWidget *parent)
{
    const AppLocalizations &l = kitTexts(this);
    auto *body = new QWidget(parent);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    bool first = true;
    // Puts a divider before each row but the first of its group, so rows may be left out without
    // leaving a stray line.
    auto add = [&](QWidget *row) {
        if (!first)
            rows->addWidget(buildSettingsDivider(body));
        first = false;
        rows->addWidget(row);
    };
    // Ties a text field to one member of m_fields. With saveOnChange each keystroke restarts the
    // save delay; without it only leaving the field or pressing Enter does.
    auto textRow = [&](const QString &label, QString Fields::*field, std::optional<KeyboardType> keyboard,
                       bool saveOnChange, const char *name) {
        const auto row = buildSettingsTextFieldRow(body, m_fields.*field, label, {}, keyboard, false);
        SettingsTextField *created = row.control;
        created->setObjectName(QLatin1String(name));
        QPointer<SettingsTextField> guard = created;
        // textEdited fires for the user's typing only, not when code sets the text.
        connect(created, &QLineEdit::textEdited, this, [this, field, saveOnChange](const QString &text) {
            m_fields.*field = text;
            if (saveOnChange)
                save();
        });
        // The guard covers a field that is already gone; m_fields then keeps the last text typed.
        connect(created, &QLineEdit::editingFinished, this, [this, field, guard] {
            if (guard)
                m_fields.*field = guard->text();
            save();
        });
        add(row.row);
    };

    const QList<NmeaTransport> transports{NmeaTransport::tcp, NmeaTransport::udp, NmeaTransport::serial};
    const auto transport = buildSettingsDropdownRow<NmeaTransport>(
        body, l.settingsInstrumentsTransport(), m_source.transport, transports,
        [&l](const NmeaTransport &t) { return transportText(t, l); },
        [this](const NmeaTransport &t) { chooseTransport(t); });
    transport.control->setObjectName(QStringLiteral("transportMenu"));
    add(transport.row);

    if (m_source.transport == NmeaTransport::tcp)
        textRow(l.settingsNmeaIpAddress(), &Fields::host, std::nullopt, true, "hostField");
    if (m_source.transport != NmeaTransport::serial)
        textRow(l.settingsNmeaPort(), &Fields::port, KeyboardType::number, true, "portField");
    if (m_source.transport == NmeaTransport::serial) {
        QStringList names;
        // The stored port comes first and stays in the menu even when the system does not list it.
        // With "COM3" stored and COM3 and COM5 available, the menu has COM3 and COM5, without a
        // double.
        if (!m_source.serialPort.isEmpty())
            names << m_source.serialPort;
        for (const QString &p : m_vm.availableSerialPorts())
            if (!names.contains(p))
                names << p;
        // Keeps the menu from being empty; this entry shows as a dash, and choosing it changes
        // nothing.
        if (names.isEmpty())
            names << QString();
        const QString current = names.contains(m_source.serialPort) ? m_source.serialPort : names.first();
        const auto serial = buildSettingsDropdownRow<QString>(
            body, l.settingsInstrumentsSerialPort(), current, names,
            [](const QString &n) { return n.isEmpty() ? QStringLiteral("—") : n; },
            [this](const QString &n) {
                if (!n.isEmpty())
                    startDetached(m_vm.upsertSource(m_source.copyWith({.serialPort = n})));
            });
        serial.control->setObjectName(QStringLiteral("serialPortMenu"));
        add(serial.row);
        // Not saved while typing, because a half-typed rate can be valid: on the way to "19200"
        // the text "1920" lies within the range saveNow() accepts.
        textRow(l.settingsInstrumentsBaud(), &Fields::baud, KeyboardType::number, false, "baudField");
    }

    SettingsActionRowOptions remove;
    remove.buttonLabel = l.settingsInstrumentsRemove();
    remove.icon = settingsicons::remove();
    remove.isDestructive = true;
    // Copied, so the button removes the source this row was built for, whatever m_source holds by
    // then.
    const QString id = m_source.id;
    const auto removeRow = buildSettingsActionRow(
        body, l.settingsInstrumentsDelete(), [this, id] { startDetached(m_vm.removeSource(id)); }, remove);
    removeRow.control->setObjectName(QStringLiteral("removeButton"));
    add(removeRow.row);

    // The Advanced area.
    const ScaleContext ctx = ScaleContext::from(parent);
    ExpandableSurface::Params adv;
    adv.expanded = m_advancedOpen;
    adv.padding = AppScale::settingsCardPadding(ctx);
    // Put off until the click has been handled, because toggleAdvanced() replaces the body that
    // contains this very surface.
    adv.onToggle = [this] { QTimer::singleShot(0, this, &InstrumentsSourceCard::toggleAdvanced); };
    adv.headerBuilder = [&l, ctx](QWidget *parent, ExpandChevron *chevron) {
        auto *row = new QWidget(parent);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        QColor grey = QColor::fromRgba(0xFF666666);
        grey.setAlpha(220);
        h->addWidget(new KitText(l.settingsInstrumentsAdvanced(), AppScale::settingsLabel(ctx).withColor(grey), row,
                                 TextBlock::Mode::Elide),
                     1);
        h->addWidget(chevron, 0, Qt::AlignVCenter);
        return row;
    };
    // Stays null while Advanced is closed, so its rows are created only when they are shown.
    // Opening it goes through a rebuild of the whole body.
    QWidget *advancedBody = nullptr;
    if (m_advancedOpen) {
        advancedBody = new QWidget(body);
        auto *advRows = new QVBoxLayout(advancedBody);
        advRows->setContentsMargins(0, 0, 0, 0);
        advRows->setSpacing(0);
        // From here the helpers add to the Advanced body. The outer targets are kept so they can
        // be put back, and first starts anew so that no divider stands above the name row.
        QWidget *outer = body;
        QVBoxLayout *outerRows = rows;
        bool outerFirst = first;
        body = advancedBody;
        rows = advRows;
        first = true;
        textRow(l.settingsInstrumentsName(), &Fields::name, std::nullopt, true, "nameField");
        const struct {
            NmeaDataKind kind;
            QString label;
        } kinds[] = {{NmeaDataKind::position, l.settingsInstrumentsProvidesPosition()},
                     {NmeaDataKind::heading, l.settingsInstrumentsProvidesHeading()},
                     {NmeaDataKind::speed, l.settingsInstrumentsProvidesSpeed()},
                     {NmeaDataKind::ais, l.settingsInstrumentsProvidesAis()}};
        for (const auto &k : kinds) {
            const NmeaDataKind kind = k.kind;
            const auto toggle = buildSettingsToggleRow(body, k.label, m_source.providesKind(kind),
                                                       [this, kind](bool on) { setProvides(kind, on); });
            toggle.control->setObjectName(QStringLiteral("provides_") + nmeaDataKindName(kind));
            add(toggle.row);
        }
        // The antenna offsets appear only for a source that provides a position. Without the rows
        // their texts stay in m_fields, and saveNow() still writes them.
        if (m_source.providesKind(NmeaDataKind::position)) {
            textRow(l.settingsInstrumentsCcrpStern(), &Fields::stern, KeyboardType::decimal, true, "sternField");
            textRow(l.settingsInstrumentsCcrpStarboard(), &Fields::starboard, KeyboardType::decimal, true,
                    "starboardField");
        }
        // Must be put back before the surface is created, or the Advanced area would be added to
        // its own content.
        body = outer;
        rows = outerRows;
        first = outerFirst;
    }
    adv.bodyBuilder = [advancedBody](QWidget *parent) {
        // The rows were built under the outer body and move into the surface here.
        if (advancedBody)
            advancedBody->setParent(parent);
        return advancedBody;
    };
    adv.dividerBuilder = [](QWidget *parent) { return buildSettingsDivider(parent); };
    auto *advanced = new ExpandableSurface(std::move(adv), body);
    advanced->setObjectName(QStringLiteral("advancedArea"));
    add(advanced);
    return body;
}

// Switches the transport and fills in what the new one needs. A port above 0 is kept; with port 0,
// TCP gets 10110, UDP gets 10112 and serial stays at 0.
void InstrumentsSourceCard::chooseTransport(NmeaTransport transport)
{
    int port = m_source.port;
    if (port <= 0)
        port = transport == NmeaTransport::tcp ? 10110 : transport == NmeaTransport::udp ? 10112 : 0;
    if (port > 0)
        m_fields.port = QString::number(port);
    QString host = m_source.host;
    if (transport == NmeaTransport::tcp && host.trimmed().isEmpty()) {
        host = QStringLiteral("127.0.0.1");
        // A blank host becomes the loopback address for TCP. It goes into the field too, or the
        // next saveNow() would write the blank back.
        m_fields.host = host;
    }
    startDetached(m_vm.upsertSource(m_source.copyWith({.transport = transport, .host = host, .port = port})));
}

// Adds a kind only if it is missing and removes every occurrence, so switching the same way twice
// changes nothing. The list is a copy; m_source changes only when setSource() brings the result
// back.
void InstrumentsSourceCard::setProvides(NmeaDataKind kind, bool on)
{
    QList<NmeaDataKind> provides = m_source.provides;
    if (on && !provides.contains(kind))
        provides.append(kind);
    if (!on)
        provides.removeAll(kind);
    startDetached(m_vm.upsertSource(m_source.copyWith({.provides = provides})));
}

// Starts the delay afresh on each call, so a run of keystrokes leads to one save after the last of
// them.
void InstrumentsSourceCard::save()
{
    m_saveTimer->stop();
    m_saveTimer->start(kSaveDelayMs);
}

// Turns the typed texts into one change of the source. Numbers that cannot be read keep their
// stored value, so a half-typed field never blocks saving the others. Name and host are taken as
// typed, without outer spaces, even when empty.
void InstrumentsSourceCard::saveNow()
{
    NmeaSourceConfig::Changes c;
    c.name = m_fields.name.trimmed();
    c.host = m_fields.host.trimmed();
    c.port = readInt(m_fields.port).value_or(m_source.port);
    const std::optional<int> baud = readInt(m_fields.baud);
    // Accepts 1200 to 921600, both included; "300" or an empty text keeps the stored rate.
    c.baudRate = baud && *baud >= 1200 && *baud <= 921600 ? *baud : m_source.baudRate;
    // Clearing the field does not reset the offset: "1.5" stores 1.5 and "" keeps the stored
    // value, so zero has to be typed as "0".
    c.antennaOffsetSternMeters = readDecimal(m_fields.stern).value_or(m_source.antennaOffsetSternMeters);
    c.antennaOffsetStarboardMeters =
        readDecimal(m_fields.starboard).value_or(m_source.antennaOffsetStarboardMeters);
    startDetached(m_vm.upsertSource(m_source.copyWith(c)));
}

}  // namespace qf
