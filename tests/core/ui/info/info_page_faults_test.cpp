// SPDX-License-Identifier: GPL-3.0-or-later
// The info pages at both interface scales, in both reading directions, left alone and in use.
#include "core/data/content/faq_data.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/info/app_info_screen.h"
#include "core/ui/info/fish_guide_screen.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/faq_card.h"
#include "core/ui/widgets/glass_header.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/sidebar_nav_item.h"
#include "core/ui/widgets/wide_split_view.h"
#include "core/utils/key_value_store.h"
#include "tests/core/ui/info/info_page_host.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace qf;

using test::PaintCounter;
using Screen = test::InfoPageHost::Page;

// Waits until nothing has painted for quietMs (at most timeoutMs): on a loaded machine a shown
// page's first frames, or the frames after a change, come late.
void waitUntilStill(int quietMs = 100, int timeoutMs = 3000)
{
    // The deadline is looked at between rounds, so the wait can overrun by about one quietMs.
    // Running out of time is not reported; the caller's own paint count then shows that the page
    // is still busy.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A new counter for each round, so that paints from an earlier round do not count against
        // this one.
        PaintCounter counter;
        QTest::qWait(quietMs);
        if (counter.paints == 0)
            return;
    }
}

// One info page filling a shown window of the given width, at the body size that gives the scale.
struct Page : test::InfoPageHost {
    Page(Screen which, int width, double bodySize, const QString &locale, int height = 700)
        : InfoPageHost(which, QSize(width, height), bodySize, locale)
    {
        window.show();
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
    }
    ScaleContext ctx() const { return ScaleContext::from(screen); }
    // Null while the page is stacked, so the tests check it before use.
    WideSplitView *split() const { return screen->findChild<WideSplitView *>(); }
};

// Columns holding anything but the item's background, as [first, last].
std::pair<int, int> inkColumns(const QImage &img)
{
    // The background is sampled in the middle of the second row, so nothing may be drawn at that
    // spot and the image needs at least two rows.
    const QRgb bg = img.pixel(img.width() / 2, 1);
    int first = img.width();
    // An image with no ink keeps the starting values and gives {width, -1}, with first greater
    // than last.
    int last = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != bg) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(InfoPages, AnIdleScreenPaintsNothing)
{
    for (Screen which : {Screen::AppInfo, Screen::FishGuide})
        for (int width : {500, 1000}) {
            SCOPED_TRACE(testing::Message() << (which == Screen::AppInfo ? "info " : "guide ") << width);
            Page page(which, width, 14, QStringLiteral("en"));
            waitUntilStill();  // the first frames and the glass's first look beneath it
            // Started once the page is still, so the first frames are not counted.
            PaintCounter counter;
            QTest::qWait(300);
            EXPECT_EQ(counter.paints, 0);
            // A change beneath the glass still shows in it, and then the page is still again.
            if (auto *area = page.screen->findChild<QScrollArea *>()) {
                area->verticalScrollBar()->setValue(40);
                EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 3000));
                waitUntilStill();
                // The counter still holds the paints caused by scrolling, so stillness is judged
                // by the count not growing from here.
                const int after = counter.paints;
                QTest::qWait(300);
                EXPECT_EQ(counter.paints, after);
            }
        }
}

// A backdrop that paints, under a glass header: neither repaints while nothing changes, and a
// change beneath shows in the glass.
class Backdrop final : public QWidget {
public:
    using QWidget::QWidget;
    QColor colour = QColor(0x33, 0x66, 0x99);
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

TEST(InfoPages, TheGlassRepaintsOnlyWhenWhatIsBeneathChanges)
{
    QWidget page;
    page.resize(400, 300);
    auto *backdrop = new Backdrop(&page);
    backdrop->setGeometry(page.rect());
    auto *glass = new GlassHeader(60, &page);
    glass->setBackdrop(backdrop);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    waitUntilStill();
    PaintCounter counter;
    QTest::qWait(300);
    EXPECT_EQ(counter.paints, 0);
    backdrop->colour = QColor(0xCC, 0x33, 0x00);
    // Setting the colour repaints nothing by itself; update() asks for the paint that the glass
    // has to notice.
    backdrop->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 3000));
    waitUntilStill();
    const QColor seen = glass->grab().toImage().pixelColor(200, 5);
    // The glass may alter the colour, so the channels are compared instead of exact values. The
    // old colour has red 51 below blue 153 and the new one red 204 above blue 0, so the comparison
    // turns round with the change.
    EXPECT_GT(seen.red(), seen.blue()) << "the new colour shows through the glass";
    const int after = counter.paints;
    QTest::qWait(300);
    EXPECT_EQ(counter.paints, after);
}

TEST(InfoPages, QuestionsInTheListWrapAndOnlySubtitlesAreCut)
{
    for (double body : {14.0, 20.0}) {
        SCOPED_TRACE(body);
        Page page(Screen::AppInfo, 1000, body, QStringLiteral("en"));
        ASSERT_TRUE(page.split());
        const ScaleContext ctx = page.ctx();
        const QMarginsF pad = AppScale::navItemPadding(ctx);
        // The icon and its gap take width from the title. The fish items further down have no
        // icon, so nothing is subtracted for it there.
        const double iconW = AppScale::navIconSize(ctx) + AppScale::navIconGap(ctx);
        int wrapped = 0;
        for (SidebarNavItem *item : page.split()->navItems()) {
            SCOPED_TRACE(item->params().title.toStdString());
            const double textW = item->width() - pad.left() - pad.right() - iconW;
            const QSizeF need = TextBlock::measure(item->params().title, AppScale::navTitle(ctx, false), textW,
                                                   TextBlock::Mode::Wrap);
            // The half pixel here and in the next check absorbs rounding between fractional text
            // sizes and whole-pixel widgets.
            EXPECT_LE(need.width(), textW + 0.5);
            EXPECT_GE(item->height() + 0.5, pad.top() + need.height() + pad.bottom());
            // One line measures about 1.0 line heights and two about 2.0, so 1.5 separates them.
            if (need.height() > AppScale::navTitle(ctx, false).lineHeight() * 1.5)
                ++wrapped;
        }
        EXPECT_GT(wrapped, 0);  // at this width some questions need two lines
    }
    // A subtitle keeps its one line.
    Page guide(Screen::FishGuide, 1000, 20, QStringLiteral("en"));
    SidebarNavItem *first = guide.split()->navItems().front();
    const ScaleContext ctx = guide.ctx();
    const QMarginsF pad = AppScale::navItemPadding(ctx);
    const double textW = first->width() - pad.left() - pad.right();
    const double titleH = TextBlock::measure(first->params().title, AppScale::navTitle(ctx, false), textW,
                                             TextBlock::Mode::Wrap).height();
    // The title may wrap, but the subtitle adds exactly one line height; a wrapped subtitle would
    // make the item taller than this sum.
    EXPECT_NEAR(first->heightForWidth(first->width()),
                pad.top() + titleH + AppScale::navSubtitle(ctx, false).lineHeight() + pad.bottom(), 1.0);
}

TEST(InfoPages, ListItemsMirrorRightToLeft)
{
    for (const char *locale : {"en", "ar"}) {
        SCOPED_TRACE(locale);
        QWidget host;
        // Set on the host before the item is made, so the item takes the direction over from its
        // parent.
        host.setLayoutDirection(QLatin1String(locale) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // An icon the engine always draws: a filled square.
        QPixmap square(22, 22);
        // A solid square has sharp outer columns, so the ink's edge on the icon's side can be
        // compared with the padding.
        square.fill(Qt::black);
        auto *item = new SidebarNavItem({QStringLiteral("A"), std::nullopt, QIcon(square), false, {}}, &host);
        item->setGeometry(0, 0, 300, item->heightForWidth(300));
        const QImage img = item->grab().toImage();
        const auto [first, last] = inkColumns(img);
        const QMarginsF pad = AppScale::navItemPadding(ScaleContext::from(item));
        const double icon = AppScale::navIconSize(ScaleContext::from(item));
        if (host.layoutDirection() == Qt::RightToLeft) {
            // Columns count from 0, so in an item 300 wide the last one inside the right padding
            // is 300 - pad.right() - 1.
            EXPECT_NEAR(last, 300 - pad.right() - 1, 2);
            // The ink may reach past the icon and its gap by 20 pixels, room for the one-letter
            // title. A title left at the far side would exceed that.
            EXPECT_GT(first, 300 - pad.right() - icon - AppScale::navIconGap(ScaleContext::from(item)) - 20);
        } else {
            EXPECT_NEAR(first, pad.left(), 2);
            EXPECT_LT(last, pad.left() + icon + AppScale::navIconGap(ScaleContext::from(item)) + 20);
        }
    }
}

TEST(InfoPages, WhatIsBuiltForThePageFollowsItsScale)
{
    for (double body : {14.0, 20.0}) {
        SCOPED_TRACE(body);
        Page wide(Screen::AppInfo, 1000, body, QStringLiteral("en"));
        ASSERT_TRUE(wide.split());
        const ScaleContext ctx = wide.ctx();
        const auto *list = wide.split()->findChild<QScrollArea *>();
        ASSERT_TRUE(list);
        // The list is 400 units wide at scale 1 and grows with the body size, rounded to whole
        // pixels.
        EXPECT_EQ(list->width(), int(std::lround(AppScale::of(ctx, 400))));
        Page stacked(Screen::AppInfo, 500, body, QStringLiteral("en"));
        const QList<FaqCard *> cards = stacked.screen->findChildren<FaqCard *>();
        ASSERT_FALSE(cards.isEmpty());
        // Without this flag the test would pass when no label matched the question and no font
        // size was compared.
        bool sawTitle = false;
        for (const KitText *t : cards.front()->findChildren<KitText *>())
            if (t->text() == getFaqData(*createAppLocalizations(u"en")).front().question) {
                // The context comes from the wide page, which is valid here because both pages are
                // built with the same body size.
                EXPECT_EQ(t->style().fontSize, AppScale::cardTitle(ctx).fontSize);
                sawTitle = true;
            }
        EXPECT_TRUE(sawTitle);
    }
}

TEST(InfoPages, TheFishDetailPaneScrollsOnlyAsFarAsItsContent)
{
    for (double body : {14.0, 20.0}) {
        SCOPED_TRACE(body);
        // Lower than the default height of 700, which makes it likelier that the details need
        // scrolling.
        Page page(Screen::FishGuide, 1000, body, QStringLiteral("en"), 540);
        ASSERT_TRUE(page.split());
        static_cast<FishGuideScreen *>(page.screen)->select(3);
        QTest::qWait(50);
        WideSplitDetail *detail = page.split()->detail();
        ASSERT_TRUE(detail);
        QWidget *content = detail->widget();
        // The height the content needs at the width it really gets. Content shorter than the
        // viewport may be stretched to fill it, hence the max in the next check.
        const int needed = content->layout()->heightForWidth(detail->viewport()->width());
        EXPECT_LE(content->height(), std::max(needed, detail->viewport()->height()) + 1);
        // The scroll range is what sticks out of the viewport: content needing 800 in a viewport
        // of 500 may scroll by 300, and content needing 400 by 0, with one pixel of tolerance.
        EXPECT_LE(detail->verticalScrollBar()->maximum(), std::max(0, needed - detail->viewport()->height()) + 1);
    }
}

// Renders the fixed pages into <build>/info-gallery for looking at.
TEST(InfoPages, Gallery)
{
    const QString dir = QStringLiteral(QF_BINARY_DIR "/info-gallery");
    QDir().mkpath(dir);
    for (const char *locale : {"en", "ar"})
        for (double body : {14.0, 20.0})
            for (Screen which : {Screen::AppInfo, Screen::FishGuide}) {
                // Two locales, two body sizes and two pages make eight pictures.
                Page page(which, 1000, body, QString::fromLatin1(locale));
                QTest::qWait(100);
                // The scale goes into the name with two decimals, which keeps the pictures of the
                // two body sizes apart.
                const QString name = QStringLiteral("%1-%2-%3.png")
                                         .arg(which == Screen::AppInfo ? QStringLiteral("info") : QStringLiteral("guide"),
                                              QString::fromLatin1(locale), QString::number(AppScale::of(page.ctx(), 1), 'f', 2));
                EXPECT_TRUE(page.window.grab().save(dir + QLatin1Char('/') + name));
            }
}

}  // namespace
