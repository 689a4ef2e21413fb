// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/ais_discovery_service.h"
#include "core/data/services/instruments/instrument_config_store.h"
#include "core/data/services/instruments/instruments_view_model.h"
#include "core/data/services/location/own_location_service.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/settings/instruments_settings_section.h"
#include "core/ui/settings/instruments_source_card.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_expandable.h"
#include "core/ui/widgets/settings_menu_button.h"
#include "core/ui/widgets/settings_text_field.h"
#include "core/utils/key_value_store.h"
#include "tests/core/data/services/location/fake_location_platform.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Builds a source with its upper-cased id as the name. Only TCP gets a host, and fields not set
// here, such as the baud rate, keep their defaults, which later checks rely on.
NmeaSourceConfig source(const QString &id, NmeaTransport transport, int port,
                        QList<NmeaDataKind> provides = allNmeaDataKinds())
{
    NmeaSourceConfig c;
    c.id = id;
    c.name = id.toUpper();
    c.transport = transport;
    c.host = transport == NmeaTransport::tcp ? QStringLiteral("127.0.0.1") : QString();
    c.port = port;
    c.provides = std::move(provides);
    return c;
}

// Makes several passes because handling one event can queue another. Neither the fake clock nor
// real waiting is involved.
void deliver()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class InstrumentsSettingsTest : public ::testing::Test {
protected:
    // The order matters. The section refers to the view model and may still store typed text while
    // it is destroyed, so the window goes first. The view model is then disposed and freed before
    // the location service it refers to.
    void TearDown() override
    {
        window.reset();
        // May be null if a test stopped before the view model was made.
        if (vm) {
            EXPECT_TRUE(runVoidTask(vm->dispose()));
        }
        vm.reset();
        location.dispose();
    }

    // Puts the sources in the store and lets a new view model load them, so a test starts along
    // the same path as a program start. Flags the view model reads, such as experimental, should
    // be set before this call.
    void make(const QList<NmeaSourceConfig> &sources, int width = 600, const QString &locale = QStringLiteral("en"),
              double scale = 1, std::unique_ptr<AisDiscoveryService> discovery = {})
    {
        // The failover matrix has to know each source id, so it is filled from the same list
        // before saving.
        InstrumentConfigStore::save(store, {sources, NavFailoverMatrix{}.ensureSources(sources)});
        InstrumentsViewModel::Options options;
        options.listSerialPorts = [this] { return serialPorts; };
        options.discovery = std::move(discovery);
        vm = std::make_unique<InstrumentsViewModel>([this] { return experimental; }, location, store, clock,
                                                    std::move(options));
        // On failure this leaves only this function, so no window is opened and section stays
        // null.
        ASSERT_TRUE(waitUntil([this] { return vm->isLoaded(); }));
        open(width, locale, scale);
    }

    // Can be called repeatedly on one view model. The assignment destroys the previous window with
    // its section, so card and field pointers taken earlier are no longer valid.
    void open(int width = 600, const QString &locale = QStringLiteral("en"), double scale = 1)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        // A scale of 0.85 stands for a body font of 14: 14 * 0.85 / 0.85 = 14, while 1.21 gives
        // about 19.9.
        window->setProperty(ScaleContext::kBodyFontSizeProperty, 14 * scale / 0.85);
        // Owned by the window and created before the section, so that the section finds its locale
        // when it builds its texts.
        new LocalizationScope(window.get(), {locale});
        section = new InstrumentsSettingsSection(*vm, clock, true, window.get());
        section->setGeometry(0, 0, width, 900);
        window->show();
        deliver();
    }

    // Reads the store afresh instead of asking the view model, so it shows what was really saved.
    // An index past the end gives a default source.
    NmeaSourceConfig stored(int i) { return InstrumentConfigStore::load(store).sources.value(i); }
    // Gives null for an index past the end.
    InstrumentsSourceCard *card(int i) const { return section->cards().value(i); }
    // Searches the whole card by object name and type. The result is null when the field is not
    // there, for example because its part of the card is closed, so callers check it first.
    template <typename T>
    T *in(InstrumentsSourceCard *c, const char *name) const
    {
        return c->findChild<T *>(QLatin1String(name));
    }
    void openCard(int i)
    {
        vm->setExpandedSourceId(card(i)->source().id);
        deliver();
    }
    // Selecting all makes the first key replace the old text. Each key takes 100 ms of fake time,
    // so typing "120" uses 300 ms, with the pause still to come. Characters are sent as Latin-1.
    void type(SettingsTextField *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        for (QChar c : text) {
            QTest::keyClick(field, c.toLatin1());
            clock.advance(100);
        }
    }
    // Runs queued stores (the view model's writes are tasks).
    void settle()
    {
        deliver();
        // The condition is never true, so this just runs the event loop for 30 ms of real time.
        // The fake clock stands still, which means a save waiting for its pause stays waiting.
        waitUntil([] { return false; }, 30);
    }

    // Members are destroyed from the bottom up, so the clock outlives everything that holds a
    // reference to it.
    FakeClock clock;
    FakeLocationPlatform platform{clock};
    OwnLocationService location{platform, clock};
    MemoryKeyValueStore store;
    QStringList serialPorts;
    bool experimental = false;
    std::unique_ptr<InstrumentsViewModel> vm;
    std::unique_ptr<QWidget> window;
    // Owned by the window and left dangling once that is destroyed.
    InstrumentsSettingsSection *section = nullptr;
};

TEST_F(InstrumentsSettingsTest, PriorityListsOnlyWithTwoSourcesAndOneCardPerSource)
{
    make({});
    EXPECT_TRUE(section->cards().isEmpty());
    EXPECT_FALSE(section->priorityCard());
    EXPECT_EQ(section->scanButton()->params().label, std::optional<QString>(QStringLiteral("Auto Add")));
    EXPECT_TRUE(section->addMenu()->canOpen());

    runVoidTask(section->addSource(NmeaTransport::serial));
    settle();
    ASSERT_EQ(section->cards().size(), 1);
    EXPECT_EQ(card(0)->source().name, QStringLiteral("SERIAL"));
    // The list of serial ports is empty in this test, so the new source has none to start with.
    EXPECT_TRUE(card(0)->source().serialPort.isEmpty());
    EXPECT_TRUE(card(0)->isOpen()) << "a new source opens its card";
    EXPECT_FALSE(section->priorityCard());

    runVoidTask(section->addSource(NmeaTransport::tcp));
    settle();
    ASSERT_EQ(section->cards().size(), 2);
    // With one source there is nothing to rank, so the priority card appears only with the second.
    ASSERT_TRUE(section->priorityCard());
    EXPECT_FALSE(section->priorityCard()->isExpanded());
    // Only one card is expanded at a time: opening the new one closes the first.
    EXPECT_FALSE(card(0)->isOpen());
    EXPECT_TRUE(card(1)->isOpen());
}

TEST_F(InstrumentsSettingsTest, TypedPortIsStoredOnceAfterThePause)
{
    make({source("a", NmeaTransport::tcp, 10110)});
    openCard(0);
    auto *port = in<SettingsTextField>(card(0), "portField");
    ASSERT_TRUE(port);
    // Collects each distinct port seen in the store. A save after every key would make this 10110,
    // 1, 12, 120.
    QList<int> storedPorts{stored(0).port};
    // Declared after the list so that it goes first and takes the connection with it. The view
    // model outlives this test body, and a later signal must not reach the captured locals.
    QObject watching;
    QObject::connect(vm.get(), &InstrumentsViewModel::changed, &watching, [&] {
        const int p = stored(0).port;
        if (storedPorts.isEmpty() || storedPorts.last() != p)
            storedPorts << p;
    });
    type(port, QStringLiteral("120"));
    settle();
    EXPECT_EQ(stored(0).port, 10110) << "nothing within the pause";
    // Moves the clock past the pause that follows the last key, which releases the single save.
    clock.advance(InstrumentsSourceCard::kSaveDelayMs);
    settle();
    EXPECT_EQ(stored(0).port, 120);
    EXPECT_EQ(storedPorts, (QList<int>{10110, 120})) << "1 and 12 are never stored";

    // Out of range is stored as typed (the source then has no valid endpoint).
    type(port, QStringLiteral("70000"));
    clock.advance(InstrumentsSourceCard::kSaveDelayMs);
    settle();
    // Ports end at 65535. The value is kept so that the user sees what was typed, and the endpoint
    // check is what keeps it from being used.
    EXPECT_EQ(stored(0).port, 70000);
    EXPECT_FALSE(stored(0).hasValidEndpoint());
}

TEST_F(InstrumentsSettingsTest, BaudRatesOutsideTheRangeAndCommaOffsetsKeepTheStoredValue)
{
    make({source("s", NmeaTransport::serial, 0)});
    openCard(0);
    auto *baud = in<SettingsTextField>(card(0), "baudField");
    ASSERT_TRUE(baud);
    const struct {
        const char *typed;
        int stored;
    } rows[] = {{"600", 38400}, {"1000000", 38400}, {"1200", 1200}, {"921600", 921600}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.typed);
        type(baud, QString::fromLatin1(r.typed));
        clock.advance(2000);
        settle();
        // Two seconds without a key do not store this field, unlike the port. A partly typed rate
        // such as 9 or 96 would otherwise be judged too early.
        EXPECT_NE(stored(0).baudRate, QString::fromLatin1(r.typed).toInt()) << "the baud field waits for the end";
        // Emitted directly in place of pressing Enter or leaving the field. The save still waits
        // for the usual pause after it.
        Q_EMIT baud->editingFinished();
        clock.advance(InstrumentsSourceCard::kSaveDelayMs);
        settle();
        EXPECT_EQ(stored(0).baudRate, r.stored);
    }

    // The antenna offsets are in the advanced part, so it has to be open before the field can be
    // found.
    card(0)->toggleAdvanced();
    deliver();
    auto *stern = in<SettingsTextField>(card(0), "sternField");
    ASSERT_TRUE(stern);
    type(stern, QStringLiteral("1.5"));
    clock.advance(InstrumentsSourceCard::kSaveDelayMs);
    settle();
    EXPECT_EQ(stored(0).antennaOffsetSternMeters, 1.5);
    type(stern, QStringLiteral("2,5"));
    clock.advance(InstrumentsSourceCard::kSaveDelayMs);
    settle();
    // "2,5" does not parse with a comma, so the 1.5 stored before it remains. It is neither cut to
    // 2 nor reset to 0.
    EXPECT_EQ(stored(0).antennaOffsetSternMeters, 1.5);
    // A whole number gets one decimal place, but zero is shown as a plain 0.
    EXPECT_EQ(InstrumentsSourceCard::offsetText(2), QStringLiteral("2.0"));
    EXPECT_EQ(InstrumentsSourceCard::offsetText(0), QStringLiteral("0"));
}

TEST_F(InstrumentsSettingsTest, TransportChangesKeepOrDefaultThePort)
{
    make({source("a", NmeaTransport::tcp, 10110), source("s", NmeaTransport::serial, 0)});
    openCard(0);
    auto *menu = in<SettingsMenuButton>(card(0), "transportMenu");
    ASSERT_TRUE(menu && menu->openMenu());
    // The popup is one widget that draws its entries, so the click goes to the middle of an
    // entry's rectangle. Entry 1 is UDP and entry 0, used below, is TCP.
    QTest::mouseClick(menu->popup(), Qt::LeftButton, {}, menu->popup()->entryRect(1).center());
    settle();
    EXPECT_EQ(stored(0).transport, NmeaTransport::udp);
    // The source already had a port, so changing from TCP to UDP keeps it and does not put in the
    // UDP default of 10112.
    EXPECT_EQ(stored(0).port, 10110);

    openCard(1);
    menu = in<SettingsMenuButton>(card(1), "transportMenu");
    ASSERT_TRUE(menu && menu->openMenu());
    QTest::mouseClick(menu->popup(), Qt::LeftButton, {}, menu->popup()->entryRect(0).center());
    settle();
    EXPECT_EQ(stored(1).transport, NmeaTransport::tcp);
    // A serial source has port 0 and no host, so both are filled with the TCP defaults.
    EXPECT_EQ(stored(1).port, 10110);
    EXPECT_EQ(stored(1).host, QStringLiteral("127.0.0.1"));
}

TEST_F(InstrumentsSettingsTest, ADefaultPortShownIsStoredAfterTheFirstDisplay)
{
    make({source("u", NmeaTransport::udp, 0)});
    EXPECT_EQ(card(0)->fields().port, QStringLiteral("10112"));
    settle();
    // The field already shows the default, but showing it only starts the delayed save. The store
    // keeps 0 until the fake clock has passed the pause.
    EXPECT_EQ(stored(0).port, 0);
    clock.advance(InstrumentsSourceCard::kSaveDelayMs);
    settle();
    EXPECT_EQ(stored(0).port, 10112);
}

TEST_F(InstrumentsSettingsTest, RemovingTheFirstSourceHandsTheSecondToTheFirstCard)
{
    make({source("a", NmeaTransport::tcp, 10110), source("b", NmeaTransport::udp, 2000)});
    card(0)->toggleAdvanced();
    ASSERT_TRUE(card(0)->isAdvancedOpen());
    // Kept to compare addresses later: the first card object must be reused for the remaining
    // source, not replaced.
    InstrumentsSourceCard *first = card(0);
    runVoidTask(vm->removeSource(QStringLiteral("a")));
    settle();
    ASSERT_EQ(section->cards().size(), 1);
    EXPECT_EQ(card(0), first);
    EXPECT_EQ(card(0)->source().id, QStringLiteral("b"));
    EXPECT_EQ(card(0)->fields().port, QStringLiteral("2000"));
    EXPECT_EQ(card(0)->fields().name, QStringLiteral("B"));
    // The open advanced part belonged to the removed source and must not carry over to the one
    // that takes its card.
    EXPECT_FALSE(card(0)->isAdvancedOpen());
}

TEST_F(InstrumentsSettingsTest, APortTypedJustBeforeTheSectionGoesIsStored)
{
    make({source("a", NmeaTransport::tcp, 10110)});
    openCard(0);
    type(in<SettingsTextField>(card(0), "portField"), QStringLiteral("4242"));
    // Makes sure the save is still waiting, or the next step would test nothing.
    ASSERT_TRUE(card(0)->savePending());
    // The clock is not advanced, so the delay cannot be what stores 4242. Destroying the card has
    // to hand the pending value to the view model, which is still alive.
    window.reset();  // the settings tab is left at once
    settle();
    EXPECT_EQ(stored(0).port, 4242);
}

TEST_F(InstrumentsSettingsTest, BadgesFollowTheLinkAndWhatArrives)
{
    QTcpServer feed;
    ASSERT_TRUE(feed.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> peers;
    QObject::connect(&feed, &QTcpServer::newConnection, &feed, [&] {
        // One signal may stand for several connections, so the queue is emptied each time. The
        // server owns the sockets.
        while (QTcpSocket *s = feed.nextPendingConnection())
            peers << s;
    });
    // The first source provides AIS alone and connects to the server above. The second points at
    // port 1, which nothing in this test listens on.
    make({source("ais", NmeaTransport::tcp, feed.serverPort(), {NmeaDataKind::ais}),
          source("down", NmeaTransport::tcp, 1)});
    ASSERT_TRUE(waitUntil([&] { return card(0)->connectionBadge()->tone() == BadgeTone::live; }));
    // Idle means that the source is not asked for this kind of data. Waiting, as on the AIS badge,
    // means it is asked for but nothing has arrived yet.
    EXPECT_EQ(card(0)->navigationBadge()->tone(), BadgeTone::idle);
    EXPECT_EQ(card(0)->navigationBadge()->accessibleName(), QStringLiteral("GPS/GNSS: Off"));
    EXPECT_EQ(card(0)->aisBadge()->tone(), BadgeTone::waiting);
    // Visibility is measured relative to the card, so it does not depend on whether the card
    // itself is shown.
    EXPECT_TRUE(card(0)->aisBadge()->isVisibleTo(card(0)));
    // The data badges stay hidden on a source without a link, even though it is set to provide
    // everything.
    EXPECT_FALSE(card(1)->navigationBadge()->isVisibleTo(card(1)));
    EXPECT_FALSE(card(1)->aisBadge()->isVisibleTo(card(1)));
    EXPECT_NE(card(1)->connectionBadge()->tone(), BadgeTone::live);

    // Live-signal notifications repaint badges whose tone changes, and rebuild nothing.
    const int rebuilds = section->rebuildCount();
    const int repaints = card(0)->aisBadge()->repaintRequests();
    for (int i = 0; i < 200; ++i)
        Q_EMIT vm->changed();
    EXPECT_EQ(section->rebuildCount(), rebuilds);
    EXPECT_EQ(card(0)->aisBadge()->repaintRequests(), repaints);
    for (QTcpSocket *s : peers)
        s->write("!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\r\n");
    EXPECT_TRUE(waitUntil([&] {
        // The sentence crosses a real socket, while the view model runs on the fake clock, so each
        // poll has to move that clock as well.
        clock.advance(100);
        return card(0)->aisBadge()->tone() == BadgeTone::live;
    }));
}

TEST_F(InstrumentsSettingsTest, DraggingARowReordersItsListAndTheDeviceRowStaysLast)
{
    make({source("a", NmeaTransport::tcp, 10110), source("b", NmeaTransport::tcp, 10111)});
    section->priorityCard()->toggle();
    deliver();
    auto *list = section->findChild<InstrumentsOrderList *>(QStringLiteral("order_position"));
    ASSERT_TRUE(list);
    const QStringList before = vm->matrix().positionOrder;
    ASSERT_GE(before.size(), 2);
    // The device's own position is part of the order but not of the draggable rows, so the row
    // count is one lower when it is present.
    ASSERT_EQ(list->rows().size(), before.size() - int(before.contains(QStringLiteral("device_location"))));
    const QPoint handle = list->handleRect(0).center();
    QTest::mousePress(list, Qt::LeftButton, {}, handle);
    // Built by hand so that the event carries the held left button, which a drag needs. A distance
    // of 1.2 row heights takes the first row past the second, but not as far as a third place.
    QMouseEvent move(QEvent::MouseMove, QPointF(handle.x(), handle.y() + list->rowHeight() * 1.2),
                     list->mapToGlobal(QPointF(handle)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &move);
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(handle.x(), handle.y() + int(list->rowHeight() * 1.2)));
    settle();
    const QStringList after = vm->matrix().positionOrder;
    EXPECT_EQ(after.value(0), before.value(1));
    EXPECT_EQ(after.value(1), before.value(0));
    // The new order must reach the store as well as the view model, or it would be lost at the
    // next start.
    EXPECT_EQ(InstrumentConfigStore::load(store).matrix.positionOrder, after);

    // A press outside the handle drags nothing.
    auto *again = section->findChild<InstrumentsOrderList *>(QStringLiteral("order_position"));
    // A third of the width left of the middle is on the row but away from its handle. The release
    // over row 1 would swap the two if the drag had started.
    QTest::mousePress(again, Qt::LeftButton, {}, again->rowRect(0).center() - QPoint(again->width() / 3, 0));
    QTest::mouseRelease(again, Qt::LeftButton, {}, again->rowRect(1).center());
    settle();
    EXPECT_EQ(vm->matrix().positionOrder, after);
}

// A scan over loopback only: a simulator feed that sends positions is added and named in a
// message; a cancelled scan says nothing.
TEST_F(InstrumentsSettingsTest, AutoAddShowsWhatTheScanAddedAndACancelShowsNothing)
{
    QTcpServer feed;
    ASSERT_TRUE(feed.listen(QHostAddress::LocalHost));
    QObject::connect(&feed, &QTcpServer::newConnection, &feed, [&] {
        while (QTcpSocket *s = feed.nextPendingConnection())
            s->write("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
    });
    // Accepts connections but never sends anything, so an open port alone must not be enough to be
    // added.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    DiscoveryTables tables;
    tables.simulators = {AisEndpoint{QStringLiteral("127.0.0.1"), feed.serverPort(), QStringLiteral("Sim GPS Primary"), {}, false},
                         AisEndpoint{QStringLiteral("127.0.0.1"), silent.serverPort(), QStringLiteral("Quiet"), {}, false}};
    DiscoveryTimeouts quick;
    // These limits run in real time, so they are kept short. The quiet server still leaves about
    // 300 ms in which the second scan can be cancelled.
    quick.udpListenMs = quick.connectMs = quick.listenMs = 300;
    experimental = true;
    make({}, 600, QStringLiteral("en"), 1,
         std::make_unique<AisDiscoveryService>(tables, [] { return std::optional<QString>(); }, quick));

    // Gives empty text when no message is on show, so a missing message and an empty one look the
    // same to the checks.
    auto message = [&]() -> QString {
        auto *text = window->findChild<KitText *>(QStringLiteral("transientMessageText"));
        return text ? text->text() : QString();
    };
    bool done = false;
    // The coroutine refers to locals of this test, so the test waits for done before it ends. A
    // task that outlived them would write to dead variables.
    auto scan = [&]() -> QCoro::Task<void> {
        co_await section->onScan();
        done = true;
    };
    startDetached(scan());
    // The scan runs up to its first wait inside startDetached, so the button and the menu have
    // already changed here.
    EXPECT_TRUE(section->addMenu()->canOpen() == false) << "no adding while a scan runs";
    EXPECT_EQ(section->scanButton()->params().label, std::optional<QString>(QStringLiteral("Cancel Scan")));
    EXPECT_TRUE(section->scanButton()->params().isDestructive);
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    // One source is expected from two endpoints: the one that sent a position is added and the
    // quiet one is not.
    ASSERT_EQ(vm->sources().size(), 1);
    EXPECT_EQ(message(), QStringLiteral("Added Sim GPS Primary"));

    // A second scan, cancelled while it listens to the quiet one: nothing new, and no message.
    for (QWidget *old : window->findChildren<QWidget *>(QStringLiteral("transientMessage")))
        delete old;
    done = false;
    startDetached(scan());
    ASSERT_TRUE(vm->isScanning());
    // The same button cancels while a scan is running, so this click must not start another.
    QTest::mouseClick(section->scanButton(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    EXPECT_EQ(vm->sources().size(), 1);
    EXPECT_TRUE(message().isEmpty()) << message().toStdString();
}

TEST_F(InstrumentsSettingsTest, LaysOutAtBothScalesNarrowAndWideAndInArabic)
{
    make({source("a", NmeaTransport::tcp, 10110), source("b", NmeaTransport::serial, 0)});
    const QString shots = QStringLiteral(QF_BINARY_DIR "/instruments-gallery");
    QDir().mkpath(shots);
    // Two locales, two scales and two widths give eight windows, each saved as its own picture.
    for (const char *locale : {"en", "ar"}) {
        for (double scale : {0.85, 1.21}) {
            for (int width : {360, 700}) {
                SCOPED_TRACE(std::string(locale) + " " + std::to_string(scale) + " " + std::to_string(width));
                // Replaces the window but keeps the view model, so the source to expand is set
                // after it, on the new cards.
                open(width, QString::fromLatin1(locale), scale);
                vm->setExpandedSourceId(QStringLiteral("a"));
                deliver();
                // A window must be exposed before its layout and picture mean anything.
                ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
                waitUntil([] { return false; }, 300);
                EXPECT_EQ(card(0)->isRightToLeft(), QLatin1String(locale) == QLatin1String("ar"));
                // The right edge of a QRect is its left plus its width minus 1, so a card that
                // fills 360 pixels ends at 359. Both cards are checked, the open one and the
                // closed one.
                for (InstrumentsSourceCard *c : section->cards())
                    EXPECT_LE(c->geometry().right(), width);
                // The name is made of the three loop values, as in instruments-en-0.85-360.png, so
                // no picture overwrites another.
                window->grab().save(shots + QStringLiteral("/instruments-%1-%2-%3.png")
                                               .arg(QLatin1String(locale))
                                               .arg(scale)
                                               .arg(width));
            }
        }
    }
}

}  // namespace
}  // namespace qf::test
