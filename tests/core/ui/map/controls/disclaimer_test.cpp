// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/disclaimer_overlay.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"

#include "core/l10n/localization_scope.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/primary_button.h"
#include "core/utils/sqlite_key_value_store.h"
#include "tests/core/ui/map/async_gate.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

const QString kKey = QStringLiteral("alreadyLaunched");

// Wraps a store for the view model's constructor. The coroutine never suspends, so tests can check
// isVisible() straight after construction. Only the address is captured, so the store must outlive
// the view model.
DisclaimerViewModel::StoreReady readyStore(KeyValueStore &store)
{
    return [s = &store]() -> QCoro::Task<KeyValueStore *> { co_return s; };
}

// A stand-in for the chart under the overlay: counts what reaches it.
class Chart final : public QWidget {
public:
    using QWidget::QWidget;
    // Pointer events only; keys are counted apart, so a test can tell which kind got through.
    int events = 0;

protected:
    // None of these handlers calls the base class, which would ignore the event and let it travel
    // on to the parent.
    void mousePressEvent(QMouseEvent *) override { ++events; }
    void mouseReleaseEvent(QMouseEvent *) override { ++events; }
    void wheelEvent(QWheelEvent *) override { ++events; }
    void keyPressEvent(QKeyEvent *) override { ++keys; }

public:
    int keys = 0;
};

// Only a stored boolean true hides the card. A missing key, false and even the text "true" all
// leave it showing.
TEST(DisclaimerViewModel, ShowsUnlessTheStoreHoldsATrueFlag)
{
    const struct {
        const char *name;
        // Empty means that the key is not written at all, which is a different case from a stored
        // false.
        std::optional<KeyValueStore::Value> stored;
        bool visible;
    } rows[] = {
        {"fresh store", std::nullopt, true},
        {"false", KeyValueStore::Value(false), true},
        {"true", KeyValueStore::Value(true), false},
        {"a text in its place", KeyValueStore::Value(QStringLiteral("true")), true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        MemoryKeyValueStore store;
        if (r.stored)
            store.setValue(kKey, *r.stored);
        // Taken after the row's value is stored, so a difference later on could only come from the
        // view model.
        const QStringList keysBefore = store.keys();
        DisclaimerViewModel vm(readyStore(store));
        QCoreApplication::processEvents();
        EXPECT_EQ(vm.isVisible(), r.visible);
        EXPECT_EQ(store.keys(), keysBefore) << "reading never writes";
    }
}

TEST(DisclaimerViewModel, StaysHiddenUntilTheStoreHasBeenRead)
{
    MemoryKeyValueStore store;
    AsyncGate gate;
    // A gate starts open, so it must be closed before the view model is built; otherwise wait()
    // would return at once.
    gate.close();
    // The lambda refers to the gate and the store, which are declared first and so outlive the
    // view model.
    DisclaimerViewModel vm([&]() -> QCoro::Task<KeyValueStore *> {
        co_await gate.wait();
        co_return &store;
    });
    // No signal is missed by connecting after construction, because the read is still held at the
    // gate.
    QSignalSpy changed(&vm, &DisclaimerViewModel::changed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm.isVisible());
    gate.open();
    EXPECT_TRUE(waitUntil([&] { return vm.isVisible(); }));
    // One signal for the whole read, not one for the store and another for the flag.
    EXPECT_EQ(changed.count(), 1);
}

TEST(DisclaimerViewModel, TheAcknowledgementIsStoredAndTheCardNeverReturns)
{
    // A file rather than a memory store, because the flag has to survive closing and reopening.
    const QString path = tempDir() + QStringLiteral("/settings.sqlite");
    {
        auto store = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(store);
        DisclaimerViewModel vm(readyStore(*store));
        ASSERT_TRUE(vm.isVisible());
        // Connected once the card is showing, so the count covers the acknowledgement alone.
        QSignalSpy changed(&vm, &DisclaimerViewModel::changed);
        ASSERT_TRUE(runVoidTask(vm.acceptDisclaimer()));
        EXPECT_FALSE(vm.isVisible());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(store->getBool(kKey), std::optional(true));
    }
    // The next launches, on the same store file.
    for (int launch = 0; launch < 2; ++launch) {
        // Each round opens the file anew. The second one shows that a launch which only reads
        // leaves the flag in place.
        auto store = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(store);
        DisclaimerViewModel vm(readyStore(*store));
        QSignalSpy changed(&vm, &DisclaimerViewModel::changed);
        QCoreApplication::processEvents();
        EXPECT_FALSE(vm.isVisible());
        EXPECT_EQ(changed.count(), 0);
        // The acknowledgement adds no other key to the file.
        EXPECT_EQ(store->keys(), QStringList({kKey}));
    }
}

TEST(DisclaimerViewModel, AFailedWriteKeepsTheCardForTheNextPress)
{
    MemoryKeyValueStore store;
    DisclaimerViewModel vm(readyStore(store));
    ASSERT_TRUE(vm.isVisible());
    store.setFailWrites(true);
    // The task still runs to its end when the write fails; the failure shows only in the card that
    // stays.
    ASSERT_TRUE(runVoidTask(vm.acceptDisclaimer()));
    EXPECT_TRUE(vm.isVisible());
    EXPECT_FALSE(store.contains(kKey));

    store.setFailWrites(false);
    // The same view model is used again, so a failed attempt must not block the next one.
    ASSERT_TRUE(runVoidTask(vm.acceptDisclaimer()));
    EXPECT_FALSE(vm.isVisible());
    EXPECT_EQ(store.getBool(kKey), std::optional(true));

    // Without a store there is nothing to show the acknowledgement would last: the card stays.
    DisclaimerViewModel noStore([]() -> QCoro::Task<KeyValueStore *> { co_return nullptr; });
    // A null store counts as not acknowledged, so the card shows.
    ASSERT_TRUE(noStore.isVisible());
    ASSERT_TRUE(runVoidTask(noStore.acceptDisclaimer()));
    EXPECT_TRUE(noStore.isVisible());
}

class DisclaimerMapTest : public MapViewModelFixture {};

TEST_F(DisclaimerMapTest, TheInitialViewRunsOnlyAfterTheAcknowledgement)
{
    DisclaimerViewModel disclaimer(readyStore(store));
    // Passes the view model's visibility on to the fixture's disclaimerVisible value, which is
    // what holds the initial view back here.
    disclaimer.feedVisibility(disclaimerVisible);
    EXPECT_TRUE(disclaimerVisible.value());
    create();
    port.setValue(40123);
    ready();
    settle();
    // The port is set, the chart is ready and pending work has settled, so the disclaimer is the
    // only thing still in the way.
    EXPECT_EQ(surface.count(QStringLiteral("onInitialView()")), 0);

    ASSERT_TRUE(runVoidTask(disclaimer.acceptDisclaimer()));
    EXPECT_FALSE(disclaimerVisible.value());
    // There is no settle() after the acknowledgement: the initial view must have run, once, by the
    // time the task has finished.
    EXPECT_EQ(surface.count(QStringLiteral("onInitialView()")), 1);
}

TEST_F(DisclaimerMapTest, AnAcknowledgedStoreLetsTheInitialViewRunAtOnce)
{
    // The flag has to be there before the disclaimer is built, since that is when the store is
    // read.
    store.setBool(kKey, true);
    DisclaimerViewModel disclaimer(readyStore(store));
    disclaimer.feedVisibility(disclaimerVisible);
    create();
    port.setValue(40123);
    ready();
    settle();
    EXPECT_EQ(surface.count(QStringLiteral("onInitialView()")), 1);
}

class DisclaimerOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stack.resize(800, 600);
        // Created before any overlay. Qt stacks later siblings on top, so an overlay added by a
        // test lies above the chart.
        chart = new Chart(&stack);
        chart->setGeometry(stack.rect());
    }

    MemoryKeyValueStore store;
    QWidget stack;
    Chart *chart = nullptr;
};

TEST_F(DisclaimerOverlayTest, CoversTheChartUntilAcceptedAndSwallowsItsPointer)
{
    DisclaimerViewModel vm(readyStore(store));
    auto *overlay = new DisclaimerOverlay(vm, &stack);
    stack.show();
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), stack.rect());
    EXPECT_EQ(overlay->message()->text(), kitTexts(overlay).disclaimerText());
    EXPECT_TRUE(overlay->message()->text().startsWith(QStringLiteral("This app is built to help skilled anglers")));
    EXPECT_EQ(overlay->acceptButton()->text(), QStringLiteral("I Understand"));

    // The card: at most 320 wide, centred, the message inside its inset, the button below it.
    const double scaledWidth = AppScale::of(overlay, 320);
    const QRectF card = overlay->cardRect();
    EXPECT_NEAR(card.width(), scaledWidth, 1e-9);
    EXPECT_NEAR(card.center().x(), 400, 0.5);
    EXPECT_NEAR(card.center().y(), 300, 0.5);
    const QRect message = overlay->message()->geometry();
    const QRect button = overlay->acceptButton()->geometry();
    EXPECT_NEAR(message.left() - card.left(), AppScale::of(overlay, 24), 0.5);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A message that ends
    // in row 149 and a button that starts at 170 are 20 apart.
    EXPECT_NEAR(button.top() - message.bottom() - 1, AppScale::of(overlay, 20), 0.5);
    EXPECT_TRUE(card.contains(QRectF(button)));

    const QImage shot = stack.grab().toImage();
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    shot.save(QStringLiteral(QF_BINARY_DIR "/screenshots/disclaimer_overlay.png"));
    // Four pixels below the card's top edge is still inside the inset above the message, so the
    // plain card colour shows there.
    EXPECT_EQ(shot.pixelColor(card.center().toPoint().x(), int(card.top()) + 4), QColor(Qt::white));
    EXPECT_LT(shot.pixelColor(5, 5).lightness(), 140) << "the backdrop dims the chart";

    // Presses, releases and the wheel on the backdrop stop there.
    const QPoint backdrop(20, 20);
    // The overlay itself is hit and not one of its children, so this point is backdrop and not
    // card.
    ASSERT_EQ(stack.childAt(backdrop), overlay);
    // The overlay fills the stack from its origin, so the same point is valid in both coordinate
    // systems.
    QTest::mouseClick(stack.childAt(backdrop), Qt::LeftButton, {}, backdrop);
    // An angle delta of 120 is one notch of an ordinary mouse wheel.
    QWheelEvent wheel(QPointF(backdrop), QPointF(overlay->mapToGlobal(backdrop)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(overlay, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(chart->events, 0);
    EXPECT_TRUE(vm.isVisible()) << "only the button accepts";

    QTest::mouseClick(overlay->acceptButton(), Qt::LeftButton);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(store.getBool(kKey), std::optional(true));
    // childAt() skips hidden widgets, so the chart is reachable again.
    EXPECT_EQ(stack.childAt(backdrop), chart);
}

TEST_F(DisclaimerOverlayTest, TakesTheKeyboardAndHoldsItUntilAccepted)
{
    // A plain QWidget takes no focus by default. Without this policy the chart could never hold
    // the keyboard and the test would prove nothing.
    chart->setFocusPolicy(Qt::StrongFocus);
    stack.show();
    QApplication::setActiveWindow(&stack);
    // hasFocus() is true only in the active window, so every focus check below depends on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack));
    chart->setFocus();
    ASSERT_TRUE(chart->hasFocus());
    // Built only after the chart has the focus, to show that the card takes it away.
    DisclaimerViewModel vm(readyStore(store));
    auto *overlay = new DisclaimerOverlay(vm, &stack);
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->acceptButton()->hasFocus()) << "the card takes the focus from the chart";

    // Arrow and page keys and Tab stay with the card; focus given to the chart comes back.
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Plus, Qt::Key_Tab, Qt::Key_Backtab})
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(chart->keys, 0);
    EXPECT_TRUE(overlay->acceptButton()->hasFocus());
    // Asks for the focus directly, which bypasses the Tab order tested above.
    chart->setFocus();
    EXPECT_TRUE(overlay->acceptButton()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(chart->keys, 0);
    EXPECT_TRUE(vm.isVisible());

    // Return accepts; then the chart has the keyboard again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Polls because the key press need not hide the card within the same call.
    ASSERT_TRUE(waitUntil([&] { return !overlay->isVisible(); }, 2000));
    EXPECT_EQ(store.getBool(kKey), std::optional(true));
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Left);
    // Exactly one: none of the keys pressed while the card was up had reached the chart.
    EXPECT_EQ(chart->keys, 1);
}

TEST_F(DisclaimerOverlayTest, SpaceOnTheFocusedButtonAccepts)
{
    stack.show();
    QApplication::setActiveWindow(&stack);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack));
    DisclaimerViewModel vm(readyStore(store));
    auto *overlay = new DisclaimerOverlay(vm, &stack);
    ASSERT_TRUE(overlay->acceptButton()->hasFocus());
    QTest::keyClick(overlay->acceptButton(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !overlay->isVisible(); }, 2000));
}

TEST_F(DisclaimerOverlayTest, ANarrowChartKeepsTheCardTenFromTheSides)
{
    DisclaimerViewModel vm(readyStore(store));
    auto *overlay = new DisclaimerOverlay(vm, &stack);
    stack.show();
    // Resized after showing, so the overlay must follow its parent and lay the card out again.
    stack.resize(200, 600);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 200, 600));
    // A card of 320 does not fit into 200. At scale 1 it runs from 10 to 190, which makes it 180
    // wide.
    EXPECT_NEAR(overlay->cardRect().left(), AppScale::of(overlay, 10), 1e-9);
    EXPECT_NEAR(overlay->cardRect().right(), 200 - AppScale::of(overlay, 10), 1e-9);
}

TEST_F(DisclaimerOverlayTest, HiddenOnAnAcknowledgedStoreAndInTheReadersLanguage)
{
    store.setBool(kKey, true);
    DisclaimerViewModel acknowledged(readyStore(store));
    auto *hidden = new DisclaimerOverlay(acknowledged, &stack);
    stack.show();
    EXPECT_FALSE(hidden->isVisible());
    // The middle of the stack is where the card would be.
    EXPECT_EQ(stack.childAt(400, 300), chart);

    // A tree of its own, because the language scope is attached to a root widget. The stack has no
    // scope and supplies the English texts to compare with.
    QWidget root;
    auto *scope = new LocalizationScope(&root, {QStringLiteral("ja-JP")});
    // The fixture's store is already acknowledged, so a card that shows needs another one.
    MemoryKeyValueStore fresh;
    DisclaimerViewModel vm(readyStore(fresh));
    auto *overlay = new DisclaimerOverlay(vm, &root);
    root.resize(800, 600);
    root.show();
    EXPECT_EQ(overlay->message()->text(), kitTexts(overlay).disclaimerText());
    EXPECT_NE(overlay->message()->text(), kitTexts(&stack).disclaimerText());
    EXPECT_EQ(overlay->acceptButton()->text(), kitTexts(overlay).disclaimerAccept());

    // Back to English while the card shows: both texts follow, and the new button still accepts.
    scope->setPreferredLocales({QStringLiteral("en-GB")});
    // Fetches the button anew on every try, because the language change may replace it; a pointer
    // kept from before could be stale.
    ASSERT_TRUE(waitUntil([&] { return overlay->acceptButton()->text() == QStringLiteral("I Understand"); }));
    EXPECT_EQ(overlay->message()->text(), kitTexts(&stack).disclaimerText());
    EXPECT_TRUE(overlay->cardRect().contains(QRectF(overlay->acceptButton()->geometry())));
    QTest::mouseClick(overlay->acceptButton(), Qt::LeftButton);
    EXPECT_FALSE(vm.isVisible());
}

}  // namespace
}  // namespace qf::test
