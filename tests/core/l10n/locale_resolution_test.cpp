// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/l10n/app_localizations_lookup.h"
#include "core/l10n/localization_scope.h"
#include "tests/support/test_util.h"

#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace qf {
namespace {

// Follows a locale name through its stages: reading it into a LocaleTag, finding the catalogue for
// that tag, choosing among several preferred languages, and handing the result to widgets. The
// tables pair an input with the name of the catalogue it must reach, and (none) marks a lookup
// that left the catalogue null. Lookup and resolution differ on unsupported languages: lookup
// reports an error, while resolution falls back to English.
QString catalogueFor(const char *name)
{
    const auto lookup = lookupAppLocalizations(LocaleTag::fromName(QString::fromLatin1(name)));
    return lookup.catalogue ? lookup.catalogue->localeName() : QStringLiteral("(none)");
}

TEST(LocaleTagTest, ReadsPlatformAndBcp47NamesInCanonicalForm)
{
    // The language ends up in lower case, the script with a capital and the region in upper case,
    // and whatever follows a dot or an at sign is dropped. Retired codes are replaced, so iw
    // becomes he and DD becomes DE, but tl stays as it is. Names with no usable language, such as
    // C or 1234, give an empty tag.
    const struct {
        const char *name;
        LocaleTag expected;
    } cases[] = {
        {"zh-Hant-TW", {QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW")}},
        {"zh_hant_tw", {QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW")}},
        {"pt_BR.UTF-8", {QStringLiteral("pt"), {}, QStringLiteral("BR")}},
        {"sr_RS@latin", {QStringLiteral("sr"), {}, QStringLiteral("RS")}},
        {"es-419", {QStringLiteral("es"), {}, QStringLiteral("419")}},
        {"iw_IL", {QStringLiteral("he"), {}, QStringLiteral("IL")}},
        {"in", {QStringLiteral("id"), {}, {}}},
        {"mo", {QStringLiteral("ro"), {}, {}}},
        {"de_DD", {QStringLiteral("de"), {}, QStringLiteral("DE")}},
        {"fr-FX", {QStringLiteral("fr"), {}, QStringLiteral("FR")}},
        {"tl", {QStringLiteral("tl"), {}, {}}},
        {"C", {}},
        {"", {}},
        {"1234", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocaleTag::fromName(QString::fromLatin1(c.name)), c.expected);
    }
    // name() joins the parts that are present with underscores, whichever separator the input
    // used.
    EXPECT_EQ(LocaleTag::fromName(u"zh-Hant-TW").name(), QStringLiteral("zh_Hant_TW"));
    EXPECT_EQ(LocaleTag::fromName(u"de").name(), QStringLiteral("de"));
}

TEST(LocaleLookupTest, ChoosesTheCatalogueOfTheLanguageAndTheScript)
{
    // For most languages here the region does not matter, so es_MX finds es. Chinese is the
    // exception: TW, HK and MO lead to the Traditional catalogue when no script is given, but a
    // given script outranks the region, so zh-Hans-HK finds zh. The code tl is not treated as fil.
    const struct {
        const char *locale;
        const char *catalogue;
    } cases[] = {
        {"in", "id"},           {"iw", "he"},          {"he_IL", "he"},         {"pt_BR", "pt"},
        {"es_MX", "es"},        {"en_GB", "en"},       {"fil_PH", "fil"},       {"zh", "zh"},
        {"zh_CN", "zh"},        {"zh_SG", "zh"},       {"zh-Hans-HK", "zh"},    {"zh_TW", "zh_TW"},
        {"zh-Hant", "zh_TW"},   {"zh-Hant-TW", "zh_TW"}, {"zh_HK", "zh_TW"},    {"zh_MO", "zh_TW"},
        {"de", "(none)"},       {"tl", "(none)"},      {"nb", "(none)"},        {"", "(none)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(catalogueFor(c.locale), QString::fromLatin1(c.catalogue));
    }
    const auto failed = lookupAppLocalizations(LocaleTag::fromName(u"de"));
    // Only the start of the message is compared, so the explanation after it can be reworded
    // freely.
    EXPECT_TRUE(failed.error.startsWith(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"de\". ")));
}

TEST(LocaleLookupTest, SupportedLocalesAreTheFifteenLanguagesAndTraditionalChinese)
{
    const auto &entries = supportedLocales();
    ASSERT_EQ(entries.size(), 16);
    // The first and last entries are pinned because the order of the list is part of what this
    // test fixes, not just its content.
    EXPECT_EQ(entries.front(), LocaleTag::fromName(u"en"));
    EXPECT_EQ(entries.back(), LocaleTag::fromName(u"zh-Hant"));
    for (const auto &e : entries) {
        SCOPED_TRACE(e.name().toStdString());
        EXPECT_TRUE(isSupportedLocale(e));
        EXPECT_TRUE(lookupAppLocalizations(e).catalogue);
    }
    // Support is judged on the normalised language, so retired codes and a region without an entry
    // of its own are accepted.
    for (const char *name : {"in", "iw", "pt_BR"})
        EXPECT_TRUE(isSupportedLocale(LocaleTag::fromName(QString::fromLatin1(name)))) << name;
    for (const char *name : {"de", "tl", "nb"})
        EXPECT_FALSE(isSupportedLocale(LocaleTag::fromName(QString::fromLatin1(name)))) << name;
}

// The user's order decides: de-DE has no catalogue and is passed over, so fr-FR is used. An empty
// list, or one with no match at all, resolves to English, and the undetermined language und is
// skipped like an unsupported one.
TEST(LocaleResolutionTest, PicksTheFirstPreferredLanguageThatHasACatalogue)
{
    const struct {
        QStringList preferred;
        const char *catalogue;
    } cases[] = {
        {{QStringLiteral("de-DE"), QStringLiteral("fr-FR")}, "fr"},
        {{QStringLiteral("de"), QStringLiteral("nb")}, "en"},
        {{}, "en"},
        {{QStringLiteral("zh-Hant-TW")}, "zh_TW"},
        {{QStringLiteral("zh-TW")}, "zh_TW"},
        {{QStringLiteral("zh-HK"), QStringLiteral("zh-Hant-HK")}, "zh_TW"},
        {{QStringLiteral("zh-CN"), QStringLiteral("zh-Hans-CN")}, "zh"},
        {{QStringLiteral("iw"), QStringLiteral("he-Hebr-IL")}, "he"},
        {{QStringLiteral("pt-BR"), QStringLiteral("pt")}, "pt"},
        {{QStringLiteral("und"), QStringLiteral("ja-JP")}, "ja"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preferred.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(lookupAppLocalizations(resolveLocale(c.preferred)).catalogue->localeName(),
                  QString::fromLatin1(c.catalogue));
    }
}

// The whole path from the environment through QLocale::uiLanguages(), in a fresh process each
// time, since Qt reads the system locale once.
TEST(LocaleResolutionTest, FollowsTheLanguageEnvironment)
{
    // LANGUAGE may hold several languages separated by colons, so de:fr has to reach French. The
    // rtl flag printed by the probe shows that the layout direction comes along with the
    // catalogue.
    const struct {
        const char *language;
        const char *expected;
    } cases[] = {
        {"zh_TW", "zh_TW rtl=0"}, {"zh_CN", "zh rtl=0"}, {"zh_HK", "zh_TW rtl=0"}, {"pt_BR", "pt rtl=0"},
        {"he", "he rtl=1"},       {"iw", "he rtl=1"},   {"ar_EG", "ar rtl=1"},    {"de_DE", "en rtl=0"},
        {"de:fr", "fr rtl=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
        // LANG is fixed and the two LC variables are removed, so the settings of the machine
        // running the test cannot affect the result. Only LANGUAGE varies between cases.
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(L10N_LOCALE_PROBE), {});
        // This also fails when the probe could not be started, which keeps the exit code and
        // output below from being read from a process that never ran.
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QString::fromLatin1(c.expected));
    }
}

TEST(LocalizationScopeTest, WidgetsFindTheCatalogueAndItsLayoutDirection)
{
    QWidget root;
    auto *child = new QWidget(&root);
    auto *grandchild = new QWidget(child);
    // Without a scope on the widget or its ancestors the lookup gives null, so callers outside a
    // scope have to expect that.
    EXPECT_EQ(AppLocalizations::of(grandchild), nullptr);

    // The scope is added after the widgets exist, and the grandchild must still find it through
    // its ancestors.
    auto *scope = new LocalizationScope(&root, {QStringLiteral("iw-IL")});
    ASSERT_NE(AppLocalizations::of(grandchild), nullptr);
    EXPECT_EQ(AppLocalizations::of(grandchild)->localeName(), QStringLiteral("he"));
    EXPECT_EQ(AppLocalizations::of(&root), &scope->localizations());
    // The direction set on the root reaches the grandchild through Qt's inheritance, which holds
    // only while no widget in between sets its own.
    EXPECT_EQ(grandchild->layoutDirection(), Qt::RightToLeft);

    // The spy is attached after the first catalogue is loaded, so the count covers only later
    // switches.
    QSignalSpy changed(scope, &LocalizationScope::changed);
    scope->setPreferredLocales({QStringLiteral("ja-JP")});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(AppLocalizations::of(child)->localeName(), QStringLiteral("ja"));
    EXPECT_EQ(grandchild->layoutDirection(), Qt::LeftToRight);

    scope->setPreferredLocales({QStringLiteral("ja")});  // same entry: nothing to reload
    EXPECT_EQ(changed.count(), 1);

    // A nearer scope wins for its own subtree.
    new LocalizationScope(child, {QStringLiteral("ar")});
    // The second scope sits on the child, so the grandchild meets it first, while the root lies
    // outside that subtree and keeps Japanese.
    EXPECT_EQ(AppLocalizations::of(grandchild)->localeName(), QStringLiteral("ar"));
    EXPECT_EQ(AppLocalizations::of(&root)->localeName(), QStringLiteral("ja"));
}

}  // namespace
}  // namespace qf
