// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/base_control_button.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qf::BaseControlButton;
using qf::MapButtonHalo;

TEST(MapButtonHalo, ClaimsTheBoxGrownByTheBand)
{
    QWidget stack;
    stack.resize(200, 200);
    MapButtonHalo halo(&stack);
    auto *child = new QWidget;
    halo.setChild(child);
    halo.setPadding(QMargins(2, 2, 2, 2));
    halo.setBoxGeometry(QRect(50, 50, 40, 40));

    struct Row {
        QPointF p;
        bool claimed;
    };
    const Row rows[] = {
        {{-2, -2}, true}, {{41.9, 41.9}, true}, {{20, 20}, true},
        {{-2.1, 0}, false}, {{42, 20}, false}, {{20, 42}, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.p.x() << "," << r.p.y());
        EXPECT_EQ(halo.claims(r.p), r.claimed);
    }
    // The widget that takes the events covers exactly the claimed rectangle.
    EXPECT_EQ(halo.geometry(), QRect(48, 48, 44, 44));
    EXPECT_EQ(child->geometry(), QRect(2, 2, 40, 40));

    // A wider band grows the halo around a box that stays put.
    halo.setPadding(QMargins(6, 2, 0, 2));
    EXPECT_EQ(halo.geometry(), QRect(44, 48, 46, 44));
    EXPECT_EQ(child->mapTo(&stack, QPoint(0, 0)), QPoint(50, 50));
}

TEST(MapButtonHalo, TapsInTheBandRunTheActionAndDragsDoNot)
{
    QWidget stack;
    stack.resize(200, 200);
    MapButtonHalo halo(&stack);
    halo.setChild(new QWidget);
    halo.setPadding(QMargins(2, 2, 2, 2));
    halo.setBoxGeometry(QRect(50, 50, 40, 40));
    int taps = 0;
    halo.setOnTap([&] { ++taps; });

    QTest::mouseClick(&halo, Qt::LeftButton, {}, QPoint(0, 0));  // the band's corner
    QTest::mouseClick(halo.child(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 2);

    QTest::mousePress(&halo, Qt::LeftButton, {}, QPoint(1, 1));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), halo.mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(&halo, &move);
    QTest::mouseRelease(&halo, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(taps, 2);

    // A new action takes effect at the next tap; without one the band does nothing.
    int other = 0;
    halo.setOnTap([&] { ++other; });
    QTest::mouseClick(&halo, Qt::LeftButton, {}, QPoint(1, 1));
    halo.setOnTap(nullptr);
    QTest::mouseClick(&halo, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(other, 1);
}

TEST(BaseControlButton, PlacesItselfAndFillsByState)
{
    QWidget stack;
    stack.resize(300, 200);
    BaseControlButton right({.label = QStringLiteral("3D"), .top = 10, .right = 16}, &stack);
    BaseControlButton left({.top = 60, .left = 8, .isActive = true}, &stack);
    stack.show();  // a hidden widget gets its resize events only when shown
    // Default theme: of(40) is 34.
    EXPECT_EQ(right.boxGeometry(), QRect(300 - 16 - 34, 10, 34, 34));
    EXPECT_EQ(left.boxGeometry(), QRect(8, 60, 34, 34));
    stack.resize(400, 200);
    EXPECT_EQ(right.boxGeometry().left(), 400 - 16 - 34);

    EXPECT_EQ(BaseControlButton::fillColor(true).rgba(), 0xE6043484u);
    EXPECT_EQ(BaseControlButton::fillColor(false).rgba(), 0xE6000000u);
    // The band itself paints nothing; the square paints its fill.
    QImage img = left.grab().toImage();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    const QColor fill = img.pixelColor(img.width() / 2, 4);
    EXPECT_NEAR(fill.alpha(), 0xE6, 1);
    EXPECT_NEAR(fill.red(), 0x04, 2);
    EXPECT_NEAR(fill.green(), 0x34, 2);
    EXPECT_NEAR(fill.blue(), 0x84, 2);
}

}  // namespace
