// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the guide and info pages into PNGs under <build>/info-gallery for looking at.
#include "core/data/content/faq_data.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/info/app_info_screen.h"
#include "core/ui/info/fish_guide_screen.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/widgets/expandable_info_card.h"
#include "core/utils/key_value_store.h"
#include "tests/core/ui/info/info_page_host.h"

#include <QScrollArea>
#include <QDir>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace qf;

// Writes what the widget currently shows to a PNG, creating the directory if needed and replacing
// a picture of the same name. A failed write ends this helper and marks the test as failed, but
// the caller goes on to its next picture.
void save(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(QF_BINARY_DIR "/info-gallery");
    QDir().mkpath(dir);
    ASSERT_TRUE(w->grab().save(dir + QLatin1Char('/') + name));
}

// Shows the page with one entry open: chosen in the wide layout's list, or its card expanded.
template <typename Screen>
void showWithOneOpen(test::InfoPageHost &host, int listIndex, int cardIndex)
{
    host.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    // The cast is unchecked: Screen has to match the Page the host was built with.
    auto *screen = static_cast<Screen *>(host.screen);
    if (screen->isWide())
        screen->select(listIndex);
    else
        host.screen->findChildren<ExpandableInfoCard *>()[cardIndex]->toggle();
    // Leaves time for the opened entry to settle before the picture is taken.
    QTest::qWait(1200);
}

TEST(InfoGallery, AppInfoOnBothSidesOfTheSplit)
{
    for (int width : {420, 1000}) {
        test::InfoPageHost host(test::InfoPageHost::Page::AppInfo, QSize(width, 900));
        QWidget &window = host.window;
        auto *screen = static_cast<AppInfoScreen *>(host.screen);
        // Index 14 is used at width 1000, where there is a list, and card 0 at width 420. The
        // wrapper is needed because a failed ASSERT inside the helper would not stop this test.
        ASSERT_NO_FATAL_FAILURE(showWithOneOpen<AppInfoScreen>(host, 14, 0));
        // Where the content is not a scroll area, the picture of the page's end is left out.
        if (auto *area = qobject_cast<QScrollArea *>(screen->content())) {
            for (int i = 0; i < 2; ++i) {  // the range settles after the first move
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                QTest::qWait(300);
            }
            save(&window, QStringLiteral("app-info-%1-end.png").arg(width));
            // Back to the top, so that the second picture shows the start of the page.
            area->verticalScrollBar()->setValue(0);
            QTest::qWait(300);
        }
        save(&window, QStringLiteral("app-info-%1.png").arg(width));
    }
}

TEST(InfoGallery, FishGuideOnBothSidesOfTheSplit)
{
    for (int width : {420, 1000}) {
        test::InfoPageHost host(test::InfoPageHost::Page::FishGuide, QSize(width, 900));
        // Entry 4 of the list when wide, the second card when stacked.
        ASSERT_NO_FATAL_FAILURE(showWithOneOpen<FishGuideScreen>(host, 4, 1));
        save(&host.window, QStringLiteral("fish-guide-%1.png").arg(width));
    }
}

}  // namespace
