// SPDX-License-Identifier: GPL-3.0-or-later
#include "macos/Runner/main_window.h"

#include "core/utils/method_channel.h"
#include "macos/Runner/app_delegate.h"
#include "tests/support/test_util.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Shows the main window, checks that it can't shrink below 720 by 540, and waits for it to grow to
// the usable screen area on a later turn of the event loop.
TEST(MainWindow, MinimumSizeAndFillsTheUsableScreenOneTurnLater)
{
    qf::MethodChannelRegistry reg;
    qf::AppDelegate d;
    qf::MainWindow w(&reg, &d);
    w.setRootWidget(new QLabel(QStringLiteral("root")));
    w.show();
    EXPECT_EQ(w.minimumSize(), QSize(720, 540));
    w.resize(100, 100);
    EXPECT_GE(w.width(), 720);
    EXPECT_GE(w.height(), 540);
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Accepts a match with or without the window frame, since platforms differ in what they count.
    EXPECT_TRUE(qf::test::waitUntil([&] { return w.geometry().size() == avail.size() || w.frameGeometry().size() == avail.size(); }, 2000))
        << w.geometry().width() << "x" << w.geometry().height();
}

}  // namespace
