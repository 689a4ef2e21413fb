// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/desktop_map_hover_scope.h"

#include "tests/core/ui/map/surface/foreign_object.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

void moveOver(QObject *target, QPointF local, QPointF global)
{
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

// The scope filters the whole application, so it also sees the web engine's objects; the
// sanitizer build stops the test at the first call it cannot check.
TEST(DesktopMapHoverScopeTest, ReportsMovesInsideTheScopeAndPassesObjectsWithoutTypeInformation)
{
    QWidget window;
    window.resize(200, 100);
    auto *scope = new QWidget(&window);
    scope->setGeometry(50, 0, 150, 100);
    QList<QPointF> reported;
    DesktopMapHoverScope hover(scope, [&](QPointF p) { reported.append(p); });

    moveOver(makeForeignObject(&window), {1, 1}, window.mapToGlobal(QPointF(1, 1)));
    moveOver(makeForeignWidget(&window), {2, 2}, window.mapToGlobal(QPointF(2, 2)));
    EXPECT_TRUE(reported.isEmpty()) << "neither is in the scope";

    moveOver(makeForeignWidget(scope, {10, 20, 30, 30}), {5, 5}, scope->mapToGlobal(QPointF(15, 25)));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first(), QPointF(15, 25)) << "in the scope's coordinates";
}

}  // namespace
}  // namespace qf::test
