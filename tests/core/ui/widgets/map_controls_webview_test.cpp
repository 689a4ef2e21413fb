// SPDX-License-Identifier: GPL-3.0-or-later
// The band around a chart control belongs to the control even over a live web page.
#include "core/ui/widgets/base_control_button.h"

#include "tests/support/test_util.h"
#include "tests/support/webview_util.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(MapControlsOverWebView, BandClicksReachTheControlNotThePage)
{
    QWidget window;
    window.resize(400, 300);
    auto *view = new QWebEngineView(&window);
    view->setGeometry(window.rect());
    int taps = 0;
    // of(40) is 34 with the default theme: the square covers x and y from 40 to 73.
    qf::BaseControlButton button({.label = QStringLiteral("3D"), .onTap = [&] { ++taps; }, .top = 40, .left = 40},
                                 &window);
    button.raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(qf::test::loadHtml(*view->page(),
                                   QStringLiteral("<html><body style='margin:0;width:100vw;height:100vh'>"
                                                  "<script>window.presses=0;document.addEventListener("
                                                  "'mousedown',()=>{window.presses++;});</script></body></html>"),
                                   QStringLiteral("http://127.0.0.1/")));
    ASSERT_TRUE(qf::test::evaluateUntil(*view->page(), QStringLiteral("document.readyState"),
                                        [](const QVariant &v) { return v.toString() == QLatin1String("complete"); }));

    // Through the window, as the window system delivers them, so Qt picks the widget under the
    // pointer. The page needs to see the pointer arrive before it takes a press.
    auto clickAt = [&](QPoint p) {
        QTest::mouseMove(window.windowHandle(), p);
        QTest::qWait(50);
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, p);
        QTest::qWait(50);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, p);
        QTest::qWait(50);
    };
    // The page takes input only once its render widget is up, which a loaded machine can delay
    // past the first press: knock until it answers, then count afresh.
    ASSERT_TRUE(qf::test::waitUntil(
        [&] {
            clickAt({300, 250});
            const auto seen = qf::test::evaluateUntil(
                *view->page(), QStringLiteral("window.presses"), [](const QVariant &v) { return v.toInt() > 0; }, 500);
            return seen && seen->toInt() > 0;
        },
        20000));
    ASSERT_TRUE(qf::test::evaluateUntil(*view->page(), QStringLiteral("window.presses = 0"),
                                        [](const QVariant &v) { return v.toInt() == 0; }));
    struct Row {
        QPoint at;
        bool control;  // true: the control takes it; false: the page
    };
    const Row rows[] = {
        {{38, 55}, true},   // 2 px left of the square
        {{75, 75}, true},   // 2 px beyond its bottom-right corner
        {{56, 56}, true},   // on the square
        {{37, 55}, false},  // 3 px left: the chart's
        {{200, 200}, false},
    };
    int expectedTaps = 0;
    int expectedPresses = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.at.x() << "," << r.at.y());
        clickAt(r.at);
        (r.control ? expectedTaps : expectedPresses)++;
        const auto presses = qf::test::evaluateUntil(
            *view->page(), QStringLiteral("window.presses"),
            [&](const QVariant &v) { return v.toInt() >= expectedPresses; }, 5000);
        ASSERT_TRUE(presses);
        EXPECT_EQ(presses->toInt(), expectedPresses);
        EXPECT_EQ(taps, expectedTaps);
    }
}

}  // namespace
