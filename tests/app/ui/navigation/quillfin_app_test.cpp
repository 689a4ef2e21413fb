// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/navigation/quillfin_app.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/tiles/tile_proxy_service.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/navigation/main_navigation_screen.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/key_value_store.h"
#include "core/utils/method_channel.h"
#include "tests/core/data/services/location/fake_location_platform.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Runs the whole application root on fakes and checks how the preferred locales decide its texts,
// its layout direction and the Qt catalogue in use. make builds a root that reads its locales from
// a list owned by the test, so a test can change the list and then send a locale change event.
// cancelText looks at Qt's own translation from outside the root. Each root is local to a test
// body and is gone before TearDown runs and the fixture members it was built on are destroyed.
class QuillfinAppTest : public ::testing::Test {
protected:
    // The list is captured by pointer and read on each call, so it must outlive the root, and
    // later changes to it are seen by the root.
    std::unique_ptr<app::QuillfinApp> make(QStringList *preferred)
    {
        app::QuillfinAppDeps deps{store, proxy, platform, lifecycle, clock};
        deps.channels = &channels;
        deps.arguments = {QStringLiteral("quillfin-helmdeck")};
        deps.preferredLocales = [preferred] { return *preferred; };
        auto root = std::make_unique<app::QuillfinApp>(std::move(deps));
        root->resize(900, 700);
        return root;
    }
    void TearDown() override
    {
        // Fixture members are destroyed only after TearDown, so events still pending are delivered
        // while the clock, proxy and platform exist.
        clock.advance(10'000);
        QCoreApplication::processEvents();
    }
    // A standard button takes its text from the translators installed when it is created, so a new
    // box is made for each call.
    static QString cancelText()
    {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    }

    // Declaration order matters: the proxy and the platform are constructed with the clock, and
    // the proxy with the lifecycle too, so those come first and are destroyed last.
    FakeClock clock;
    MemoryKeyValueStore store;
    AppLifecycle lifecycle;
    TileProxyService proxy{&lifecycle, clock};
    FakeLocationPlatform platform{clock};
    MethodChannelRegistry channels;
};

TEST_F(QuillfinAppTest, PreferredLocalesPickCatalogueDirectionAndQtTranslations)
{
    // An empty chart or cancel means there is no exact text to compare. The zh rows show that the
    // region picks the catalogue, and de-DE shows the fall back to English for texts and Qt alike.
    const struct {
        QString preferred;
        QString chart;  // the drawer's first entry in that catalogue
        Qt::LayoutDirection direction;
        QString qtFile;  // Qt's own catalogue
        QString cancel;
    } cases[] = {
        {QStringLiteral("zh-TW"), QString::fromUtf8("海圖"), Qt::LeftToRight, QStringLiteral("qtbase_zh_TW.qm"), QString::fromUtf8("取消")},
        {QStringLiteral("zh-CN"), QString::fromUtf8("海图"), Qt::LeftToRight, QStringLiteral("qtbase_zh_CN.qm"), QString::fromUtf8("取消")},
        {QStringLiteral("pt-BR"), QStringLiteral("Carta"), Qt::LeftToRight, QStringLiteral("qtbase_pt_BR.qm"), QStringLiteral("Cancelar")},
        {QStringLiteral("he"), QString(), Qt::RightToLeft, QStringLiteral("qtbase_he.qm"), QString()},
        {QStringLiteral("de-DE"), QStringLiteral("Chart"), Qt::LeftToRight, QStringLiteral("qtbase_en.qm"), QStringLiteral("Cancel")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preferred.toStdString());
        QStringList preferred{c.preferred};
        // Destroyed at the end of each pass, so the next locale starts without this root's
        // translations.
        auto root = make(&preferred);
        const AppLocalizations *texts = AppLocalizations::of(&root->home());
        ASSERT_TRUE(texts);
        if (!c.chart.isEmpty()) {
            EXPECT_EQ(texts->navChart(), c.chart);
        }
        EXPECT_EQ(root->home().layoutDirection(), c.direction);
        // Section -1 is the part after the last slash, so the folder holding the catalogue does
        // not matter.
        EXPECT_EQ(root->qtTranslationFile().section(QLatin1Char('/'), -1), c.qtFile);
        if (!c.cancel.isEmpty()) {
            EXPECT_EQ(cancelText(), c.cancel);
        } else {
            // With no exact text given, it is enough that the button is no longer in English.
            EXPECT_NE(cancelText(), QStringLiteral("Cancel"));
        }
    }
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));  // the last root took its catalogue away
}

TEST_F(QuillfinAppTest, FollowsALocaleChangeAndServesOneSettingsViewModel)
{
    QStringList preferred{QStringLiteral("en-US")};
    auto root = make(&preferred);
    // Addresses are compared, not values: the home screen must use the root's own view model, not
    // an equal second one.
    EXPECT_EQ(&root->home().state().settings(), &root->settings());
    EXPECT_EQ(AppLocalizations::of(&root->home())->navSettings(), QStringLiteral("Settings"));

    // make's callback reads this variable, so the root gets the new list the next time it asks.
    preferred = {QStringLiteral("ar-EG")};
    QEvent change(QEvent::LocaleChange);
    // sendEvent returns only after the root has handled the event, so the checks below need no
    // waiting.
    QCoreApplication::sendEvent(root.get(), &change);
    EXPECT_EQ(root->localization().locale().language, QStringLiteral("ar"));
    EXPECT_EQ(root->home().layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root->qtTranslationFile().section(QLatin1Char('/'), -1), QStringLiteral("qtbase_ar.qm"));
}

}  // namespace
}  // namespace qf::test
