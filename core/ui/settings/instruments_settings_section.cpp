// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/settings/instruments_settings_section.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/instruments/instruments_view_model.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/settings/instruments_source_card.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_line.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_expandable.h"
#include "core/ui/widgets/settings_menu_button.h"
#include "core/ui/widgets/settings_rows.h"
#include "core/ui/widgets/transient_message.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace qf {

namespace {

// Builds the settings block for the instrument sources: a row to scan for and add them, drag lists
// that rank them for each kind of data, and a card per source. The view model holds the data; its
// changed signal runs refresh(), which brings the actions, the priority lists and the cards up to
// date in that order. What the user does goes back as calls on the view model, several of them
// coroutines started detached. Widgets are kept where they can be: the priority lists are rebuilt
// only when their key differs, and cards are reused by position.
QString transportLabel(NmeaTransport t, const AppLocalizations &l)
{
    return t == NmeaTransport::udp      ? l.settingsInstrumentsUdp()
           : t == NmeaTransport::serial ? l.settingsInstrumentsSerial()
                                        : l.settingsInstrumentsTcp();
}

}  // namespace

// ---- The drag lists

InstrumentsOrderList::InstrumentsOrderList(QList<Row> rows, Row deviceRow, MoveHandler onMove, QWidget *parent)
    : QWidget(parent), m_rows(std::move(rows)), m_device(std::move(deviceRow)), m_onMove(std::move(onMove))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Rows have a fixed height, so the widget takes exactly the height that sizeHint() adds up.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
}

int InstrumentsOrderList::rowHeight() const { return px(AppScale::of(ScaleContext::from(this), 36)); }

// Has to agree with rowRect(). At scale 1 with two rows: 6 + 2 * 36 + 4 + 36 = 118, and the device
// row then runs from 82 to 118.
QSize InstrumentsOrderList::sizeHint() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const int listGap = m_rows.isEmpty() ? 0 : px(AppScale::of(ctx, 6));
    const int deviceGap = px(AppScale::of(ctx, 4));
    return {px(AppScale::of(ctx, 200)), listGap + int(m_rows.size()) * rowHeight() + deviceGap + rowHeight()};
}

// An index at or past the end of m_rows means the device row, which sits below the others after a
// gap of its own. The painting code also passes slots here, not just row indexes.
QRect InstrumentsOrderList::rowRect(int row) const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const int listGap = m_rows.isEmpty() ? 0 : px(AppScale::of(ctx, 6));
    if (row >= m_rows.size())
        return {0, listGap + int(m_rows.size()) * rowHeight() + px(AppScale::of(ctx, 4)), width(), rowHeight()};
    return {0, listGap + row * rowHeight(), width(), rowHeight()};
}

QRect InstrumentsOrderList::handleRect(int row) const
{
    const QRect r = rowRect(row);
    const int w = px(AppScale::of(ScaleContext::from(this), 32));
    // QRect::right() is the last pixel inside, hence the + 1: with a width of 200 and a handle of
    // 32, the handle covers 168 to 199.
    return isRightToLeft() ? QRect(r.left(), r.top(), w, r.height()) : QRect(r.right() - w + 1, r.top(), w, r.height());
}

void InstrumentsOrderList::paintRow(QPainter &p, const QRectF &r, int number, const Row &row, bool draggable) const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const bool rtl = isRightToLeft();
    const double numberWidth = AppScale::of(ctx, 24);
    const double dot = AppScale::of(ctx, 8);
    const double handle = AppScale::of(ctx, 32);
    // Measures from the side where reading starts, so the columns below are laid out once and
    // mirror themselves in right-to-left text.
    auto span = [&](double start, double width) {
        return rtl ? QRectF(r.right() - start - width, r.top(), width, r.height())
                   : QRectF(r.left() + start, r.top(), width, r.height());
    };
    QColor grey = QColor::fromRgba(0xFF666666);
    const TextStyle numberStyle = AppScale::settingsLabel(ctx).withColor(row.highlighted ? QColor(0x1A, 0x1A, 0x1A) : grey);
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    TextBlock::paint(p, span(0, numberWidth), QString::number(number), numberStyle, start, TextBlock::Mode::Elide);
    if (row.highlighted) {
        const QRectF d = span(numberWidth, dot);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF34C759));
        p.drawEllipse(QRectF(d.left(), d.center().y() - dot / 2, dot, dot));
    }
    // The dot's width is reserved even when no dot is drawn, which keeps the names aligned. At
    // scale 1 they start at 24 + 8 + 8 = 40.
    const double nameStart = numberWidth + dot + AppScale::of(ctx, 8);
    TextStyle nameStyle = AppScale::settingsLabel(ctx);
    if (!row.highlighted)
        nameStyle = nameStyle.withWeight(400);
    // The handle's width is left free on the device row as well, so long names are cut at the same
    // place on every row.
    TextBlock::paint(p, span(nameStart, r.width() - nameStart - handle), row.name, nameStyle, start,
                     TextBlock::Mode::Elide);
    if (draggable) {
        const QRectF h = span(r.width() - handle, handle);
        p.setPen(QPen(grey, AppScale::of(ctx, 1.6), Qt::SolidLine, Qt::RoundCap));
        const double w = AppScale::of(ctx, 14);
        for (int i = -1; i <= 1; ++i) {
            const double y = h.center().y() + i * AppScale::of(ctx, 4.5);
            p.drawLine(QPointF(h.center().x() - w / 2, y), QPointF(h.center().x() + w / 2, y));
        }
    }
}

// Gives the slot nearest to the dragged row's top edge, or -1 when nothing is dragged. With
// 36-pixel rows and the list starting at 6, a first row grabbed at y 16 has an offset of 10; moved
// to y 60 it gives (60 - 10 - 6) / 36 = 1.22, slot 1. The clamp keeps the result among the movable
// rows, so nothing can be dropped below the device row.
int InstrumentsOrderList::targetIndex() const
{
    if (!m_dragging)
        return -1;
    const int top = rowRect(0).top();
    const double y = m_dragY - m_grabOffset - top;
    const int last = int(m_rows.size()) - 1;
    return std::clamp(int(std::lround(y / rowHeight())), 0, std::max(0, last));
}

void InstrumentsOrderList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // While dragging, the other rows close up around the slot the dragged one would land in.
    QList<int> order;
    for (int i = 0; i < m_rows.size(); ++i)
        if (!m_dragging || i != *m_dragging)
            order << i;
    // The -1 marks the gap. With three rows, row 0 dragged to slot 1 gives 1, -1, 2: row 1 moves
    // up and is numbered 1, row 2 keeps number 3.
    if (m_dragging)
        order.insert(targetIndex(), -1);
    for (int slot = 0; slot < order.size(); ++slot) {
        if (order[slot] < 0)
            continue;
        paintRow(p, rowRect(slot), slot + 1, m_rows[order[slot]], true);
    }
    paintRow(p, rowRect(int(m_rows.size())), int(m_rows.size()) + 1, m_device, false);
    // Painted last so that it lies over the other rows. It follows the pointer, while its number
    // already shows the place it would get.
    if (m_dragging) {
        QRectF r = rowRect(*m_dragging);
        r.moveTop(m_dragY - m_grabOffset);
        p.setOpacity(0.85);
        paintRow(p, r, targetIndex() + 1, m_rows[*m_dragging], true);
    }
}

void InstrumentsOrderList::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Only the handle starts a drag. The loop covers m_rows alone, so the device row cannot be
        // picked up.
        if (handleRect(i).contains(event->position().toPoint())) {
            m_dragging = i;
            m_dragY = event->position().y();
            // Remembering where in the row it was grabbed keeps the row from jumping to the
            // pointer on the first move.
            m_grabOffset = event->position().y() - rowRect(i).top();
            update();
            event->accept();
            return;
        }
    }
    // The base class ignores the press, so it goes on to the parent widget.
    QWidget::mousePressEvent(event);
}

void InstrumentsOrderList::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    m_dragY = event->position().y();
    update();
}

void InstrumentsOrderList::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragY = event->position().y();
    const int from = *m_dragging;
    // Read before the reset, since targetIndex() answers -1 once no drag is on. The value is the
    // row's final index, counted with the row already taken out of its old place.
    const int to = targetIndex();
    m_dragging.reset();
    update();
    // m_rows stays as it is; the new order shows when the section builds new lists from the
    // changed matrix. The drag state is cleared by now, so the handler finds the list at rest.
    if (to != from && m_onMove)
        m_onMove(from, to);
}

InstrumentsFailoverSection::InstrumentsFailoverSection(InstrumentsViewModel &vm, QWidget *parent) : QWidget(parent)
{
    const AppLocalizations &l = kitTexts(parent ? parent : this);
    const ScaleContext ctx = ScaleContext::from(parent);
    auto *column = new QVBoxLayout(this);
    const QMarginsF pad = AppScale::settingsCardPadding(ctx);
    column->setContentsMargins(px(pad.left()), px(pad.top()), px(pad.right()), px(pad.bottom()));
    column->setSpacing(0);

    const NavFailoverMatrix &matrix = vm.matrix();
    const ActiveNavSources &active = vm.activeSources();
    const struct {
        NmeaDataKind kind;
        QString title;
        const QStringList &order;
        std::optional<QString> highlighted;
    } blocks[] = {{NmeaDataKind::position, l.settingsInstrumentsMasterPosition(), matrix.positionOrder,
                   active.positionSourceId},
                  {NmeaDataKind::heading, l.settingsInstrumentsMasterHeading(), matrix.headingOrder,
                   active.headingSourceId},
                  {NmeaDataKind::speed, l.settingsInstrumentsMasterSpeed(), matrix.speedOrder, active.speedSourceId}};
    const QString device = NmeaSourceConfig::kDeviceLocationId.toString();
    // An id that matches no source is shown as it is.
    auto nameOf = [&](const QString &id) {
        if (id == device)
            return l.settingsInstrumentsDeviceLocation();
        for (const NmeaSourceConfig &s : vm.sources())
            if (s.id == id)
                return s.displayLabel();
        return id;
    };
    bool first = true;
    for (const auto &b : blocks) {
        if (!first)
            column->addWidget(buildSettingsDivider(this));
        first = false;
        column->addWidget(new KitText(b.title, AppScale::settingsGroupLabel(ctx), this, TextBlock::Mode::Elide));
        QList<InstrumentsOrderList::Row> rows;
        // The device entry is left out here and handed over as the fixed last row. The indexes
        // that reach reorderMaster() therefore count the sources without it.
        for (const QString &id : b.order)
            if (id != device)
                rows.append({nameOf(id), b.highlighted == id});
        // Copied because b refers to an array local to this constructor, while the handler runs
        // long after. The handler also keeps a reference to the view model, which has to outlive
        // the list.
        const NmeaDataKind kind = b.kind;
        // An empty highlighted id equals no string, so a kind without an active source has no
        // marked row.
        auto *list = new InstrumentsOrderList(
            rows, {l.settingsInstrumentsDeviceLocation(), b.highlighted == device},
            [&vm, kind](int from, int to) { startDetached(vm.reorderMaster(kind, from, to)); }, this);
        list->setObjectName(QStringLiteral("order_") + nmeaDataKindName(kind));
        m_lists.append(list);
        column->addWidget(list);
    }
}

// The indexes follow the order of the blocks in the constructor: position, heading, speed. A kind
// other than heading or speed gets the position list.
InstrumentsOrderList *InstrumentsFailoverSection::list(NmeaDataKind kind) const
{
    const int i = kind == NmeaDataKind::heading ? 1 : kind == NmeaDataKind::speed ? 2 : 0;
    return m_lists.value(i);
}

// ---- The section

InstrumentsSettingsSection::InstrumentsSettingsSection(InstrumentsViewModel &vm, Clock &clock, bool showHeader,
                                                       QWidget *parent)
    : QWidget(parent), m_vm(vm), m_clock(clock)
{
    setObjectName(QStringLiteral("instrumentsSettingsSection"));
    const AppLocalizations &l = kitTexts(parent ? parent : this);
    const ScaleContext ctx = ScaleContext::from(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (showHeader)
        column->addWidget(buildSettingsSectionHeader(this, l.settingsNmeaSection()));

    // The card: the actions row, then the priority lists when there is more than one source.
    auto *cardBody = new QWidget(this);
    auto *cardRows = new QVBoxLayout(cardBody);
    cardRows->setContentsMargins(0, 0, 0, 0);
    cardRows->setSpacing(0);

    m_scanStatus = new KitText(QString(), AppScale::settingsBadgeLabel(ctx), cardBody, TextBlock::Mode::Elide,
                               Qt::AlignRight | Qt::AlignVCenter);
    m_scanStatus->setObjectName(QStringLiteral("scanStatus"));
    SettingsButton::Params scan;
    scan.label = l.settingsNmeaScan();
    // One button starts and cancels. The state is asked at the moment of the press, not taken from
    // the label.
    scan.onPressed = [this] {
        if (m_vm.isScanning())
            m_vm.cancelScan();
        else
            startDetached(onScan());
    };
    m_scanButton = new SettingsButton(scan, cardBody);
    m_scanButton->setObjectName(QStringLiteral("scanButton"));
    const QList<SettingsMenuOption<NmeaTransport>> options{{NmeaTransport::tcp, l.settingsInstrumentsTcp()},
                                                           {NmeaTransport::udp, l.settingsInstrumentsUdp()},
                                                           {NmeaTransport::serial, l.settingsInstrumentsSerial()}};
    m_addMenu = makeSettingsMenuButton<NmeaTransport>(
        l.settingsInstrumentsAdd(), options, [this](const NmeaTransport &t) { startDetached(addSource(t)); },
        std::nullopt, true, false, cardBody);
    m_addMenu->setObjectName(QStringLiteral("addMenu"));
    cardRows->addWidget(buildSettingsListActionsRow(cardBody, l.settingsInstrumentsAddSource(),
                                                    {m_scanButton.data(), m_addMenu.data()}, m_scanStatus));
    // A lasting container, so that rebuildPriority() can replace what is inside without touching
    // the rest of the card.
    m_priorityBox = new QWidget(cardBody);
    auto *priorityRows = new QVBoxLayout(m_priorityBox);
    priorityRows->setContentsMargins(0, 0, 0, 0);
    priorityRows->setSpacing(0);
    cardRows->addWidget(m_priorityBox);
    column->addWidget(new SettingsCard(cardBody, this));

    m_cardBox = new QWidget(this);
    auto *cards = new QVBoxLayout(m_cardBox);
    cards->setContentsMargins(0, px(AppScale::of(ctx, 16)), 0, 0);
    cards->setSpacing(px(AppScale::of(ctx, 12)));
    column->addWidget(m_cardBox);
    column->addStretch(1);

    // The signal reports later changes only, so the first fill is done by hand. It comes last
    // because refresh() uses the boxes and layouts made above.
    connect(&m_vm, &InstrumentsViewModel::changed, this, &InstrumentsSettingsSection::refresh);
    refresh();
}

InstrumentsSettingsSection::~InstrumentsSettingsSection()
{
    // Cards store what was typed as they go; the view model's notification must not reach a
    // section that is half gone.
    disconnect(&m_vm, nullptr, this, nullptr);
    // Left to the base class, the cards would be deleted after this class's members are gone.
    qDeleteAll(m_cards);
    m_cards.clear();
}

void InstrumentsSettingsSection::refresh()
{
    refreshActions();
    rebuildPriority();
    syncCards();
}

void InstrumentsSettingsSection::refreshActions()
{
    const AppLocalizations &l = kitTexts(this);
    const bool scanning = m_vm.isScanning();
    if (m_scanStatus) {
        // The text is empty while idle, carries the progress when the view model has one, and is
        // the plain scanning text until then.
        const QString status = !scanning              ? QString()
                               : m_vm.scanProgress() ? l.settingsNmeaScanProgress(*m_vm.scanProgress())
                                                     : l.settingsNmeaScanning();
        if (status != m_scanStatus->text())
            m_scanStatus->setText(status);
        m_scanStatus->setVisible(scanning);
    }
    if (m_scanButton) {
        SettingsButton::Params p = m_scanButton->params();
        const QString label = scanning ? l.settingsNmeaCancelScan() : l.settingsNmeaScan();
        // The parameters are set again only when the label or the colour role really changes, as
        // refresh() runs on every notification.
        if (p.label != label || p.isDestructive != scanning) {
            p.label = label;
            p.isDestructive = scanning;
            m_scanButton->setParams(std::move(p));
        }
    }
    // canOpen() equal to scanning means the menu is in the wrong state: it should open exactly
    // when no scan runs.
    if (m_addMenu && m_addMenu->canOpen() == scanning) {
        m_addMenu->setEnabledState(!scanning);
        m_addMenu->setBusy(scanning);
    }
}

void InstrumentsSettingsSection::rebuildPriority()
{
    // With a single source there is nothing to rank, so the whole block goes away.
    const bool wanted = m_vm.sources().size() > 1;
    if (!wanted) {
        if (m_priority) {
            delete m_priority;
            m_priorityKey.reset();
        }
        return;
    }
    // The key holds what the lists show: the order, the active sources and the names. Renaming a
    // source from A to B turns its label entry from id=A into id=B and so forces a rebuild.
    PriorityKey key{m_vm.matrix(), m_vm.activeSources(), {}};
    for (const NmeaSourceConfig &s : m_vm.sources())
        key.labels << s.id + QLatin1Char('=') + s.displayLabel();
    // Keeping the widgets also keeps a drag in progress and the expanded state through unrelated
    // notifications.
    if (m_priority && m_priorityKey == key)
        return;
    m_priorityKey = key;
    // Read before the old block is released, then given to the new one with toggle(), which relies
    // on a new block starting collapsed.
    const bool open = m_priority && m_priority->isExpanded();
    if (m_priority) {
        // A drop handler may be running on the old lists.
        m_priority->hide();
        m_priority->deleteLater();
    }
    auto *lists = new InstrumentsFailoverSection(m_vm, m_priorityBox);
    auto *box = new QWidget(m_priorityBox);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(buildSettingsDivider(box));
    m_priority = new SettingsExpandable(kitTexts(this).settingsInstrumentsFailover(), lists, box);
    m_priority->setObjectName(QStringLiteral("priorityCard"));
    l->addWidget(m_priority);
    m_priorityBox->layout()->addWidget(box);
    // The divider shares this box with the expandable part, so it has to go when that part does;
    // otherwise stray dividers would collect in the card.
    connect(m_priority, &QObject::destroyed, box, &QObject::deleteLater);
    if (open)
        m_priority->toggle();
    ++m_rebuilds;
}

void InstrumentsSettingsSection::syncCards()
{
    const QList<NmeaSourceConfig> &sources = m_vm.sources();
    // Cards stay with their place; a card past the end goes, storing what was typed first.
    while (m_cards.size() > sources.size())
        delete m_cards.takeLast();
    // Cards are matched by index, not by id. If the first of sources A, B, C is removed, the third
    // card is deleted and the first two are given B and C.
    for (int i = 0; i < sources.size(); ++i) {
        if (i < m_cards.size()) {
            m_cards[i]->setSource(sources[i]);
        } else {
            auto *card = new InstrumentsSourceCard(m_vm, m_clock, sources[i], m_cardBox);
            m_cardBox->layout()->addWidget(card);
            m_cards.append(card);
            ++m_rebuilds;
        }
    }
    // An empty box would still take up its top margin.
    m_cardBox->setVisible(!m_cards.isEmpty());
}

QCoro::Task<void> InstrumentsSettingsSection::addSource(NmeaTransport transport)
{
    QPointer<InstrumentsSettingsSection> self(this);
    // After the wait the section may be gone, so the rest uses only this reference and the copied
    // id. The view model has to outlive the coroutine.
    InstrumentsViewModel &vm = m_vm;
    NmeaSourceConfig source = vm.newSource(transportLabel(transport, kitTexts(this)), transport);
    if (transport == NmeaTransport::serial) {
        const QStringList ports = vm.availableSerialPorts(true);
        // value(0) yields an empty string when no port is found, so the source is still added,
        // without a port.
        source = source.copyWith({.serialPort = ports.value(0)});
    }
    // Copied now, because source is moved from in the next statement.
    const QString id = source.id;
    co_await vm.upsertSource(std::move(source));
    vm.setExpandedSourceId(id);
}

QCoro::Task<void> InstrumentsSettingsSection::onScan()
{
    QPointer<InstrumentsSettingsSection> self(this);
    // Messages appear on the window, which can go away on its own, so it is watched separately
    // from the section.
    QPointer<QWidget> messages = window();
    InstrumentsViewModel &vm = m_vm;
    const AppLocalizations &l = kitTexts(this);
    // The failure and not-found texts are fetched before the wait. The texts for found sources are
    // fetched afterwards, once the section is known to exist.
    const QString failed = l.settingsNmeaScanFailed();
    const QString notFound = l.settingsNmeaScanNotFound();
    QStringList found;
    try {
        found = co_await vm.scan();
    } catch (const std::exception &) {
        // A failure is reported even if the section has been hidden meanwhile; the results below
        // need it visible.
        if (self && messages)
            showTransientMessage(messages, failed);
        co_return;
    }
    if (!self || !messages || !isVisible())
        co_return;
    const AppLocalizations &now = kitTexts(this);
    if (found.isEmpty()) {
        // A cancelled scan that found nothing ends without a message, as the user stopped it. One
        // that had already found something still reports it.
        if (!vm.scanCancelled())
            showTransientMessage(messages, notFound);
    } else if (found.size() == 1) {
        showTransientMessage(messages, now.settingsNmeaScanFound(found.first()));
    } else {
        showTransientMessage(messages, now.settingsNmeaScanFoundCount(found.size()));
    }
}

}  // namespace qf
