// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the guide and info pages into PNGs under <build>/info-gallery for looking at.
#include "core/data/content/faq_data.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/info/app_info_screen.h"
#include "core/ui/info/fish_guide_screen.h"
#include "core/ui/map/annotation_view_model.h"
#include "core/ui/widgets/expandable_info_card.h"
#include "core/utils/key_value_store.h"

#include <QScrollArea>
#include <QDir>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace qf;

QCoro::Task<std::optional<AppVersionInfo>> sampleVersion()
{
    co_return AppVersionInfo{QStringLiteral("Quillfin Helmdeck"), QStringLiteral("1.4.2"), QStringLiteral("57")};
}

void save(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(QF_BINARY_DIR "/info-gallery");
    QDir().mkpath(dir);
    ASSERT_TRUE(w->grab().save(dir + QLatin1Char('/') + name));
}

TEST(InfoGallery, AppInfoOnBothSidesOfTheSplit)
{
    for (int width : {420, 1000}) {
        QWidget window;
        window.resize(width, 900);
        new LocalizationScope(&window, {QStringLiteral("en")});
        AppInfoScreen::Params p;
        p.faqBuilder = [](const AppLocalizations &l) { return getFaqData(l); };
        p.onEmailTeam = [] {};
        p.loadVersion = [] { return sampleVersion(); };
        p.openUrl = [](const QUrl &) { return true; };
        p.onFaqOpened = [](const QString &) {};
        auto *screen = new AppInfoScreen(std::move(p), &window);
        screen->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (screen->isWide())
            screen->select(14);
        else
            screen->findChildren<ExpandableInfoCard *>()[0]->toggle();
        QTest::qWait(1200);
        if (auto *area = qobject_cast<QScrollArea *>(screen->content())) {
            for (int i = 0; i < 2; ++i) {  // the range settles after the first move
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                QTest::qWait(300);
            }
            save(&window, QStringLiteral("app-info-%1-end.png").arg(width));
            area->verticalScrollBar()->setValue(0);
            QTest::qWait(300);
        }
        save(&window, QStringLiteral("app-info-%1.png").arg(width));
    }
}

TEST(InfoGallery, FishGuideOnBothSidesOfTheSplit)
{
    for (int width : {420, 1000}) {
        MemoryKeyValueStore store;
        SettingsViewModel settings(store, QStringLiteral("en_GB"));
        AnnotationViewModel annotations(store);
        QWidget window;
        window.resize(width, 900);
        new LocalizationScope(&window, {QStringLiteral("en")});
        auto *screen = new FishGuideScreen({.onShowOnMap = {}, .settings = &settings, .annotations = &annotations,
                                            .makePreview = {}, .onFishOpened = [](const QString &) {}},
                                           &window);
        screen->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (screen->isWide())
            screen->select(4);
        else
            screen->findChildren<ExpandableInfoCard *>()[1]->toggle();
        QTest::qWait(1200);
        save(&window, QStringLiteral("fish-guide-%1.png").arg(width));
    }
}

}  // namespace
