// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/l10n/app_localizations.h"
#include "core/l10n/app_localizations_catalogues.h"
#include "core/utils/build_settings.h"
#include "tests/support/test_util.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace qf {
namespace {

// Checks the message catalogues through the table from messageKeys(), so a new message is covered
// without a test of its own. For each locale a catalogue is created, the keys are rendered with
// the same sample arguments, and the texts are compared with English or held against rules on
// their content. Further tests call message methods directly to pin exact English wording, the
// order of distance and direction, what zh_TW takes over from zh, and the layout direction.
std::unique_ptr<AppLocalizations> catalogue(const char *locale)
{
    return createAppLocalizations(QString::fromLatin1(locale));
}

// Looks in the source tree, whose path is compiled in through QF_SOURCE_DIR, so the result depends
// on that tree being present when the test runs. Callers use it to limit checks on translated
// wording to locales with a JSON file of their own.
bool hasOwnFile(const QString &locale)
{
    return QFileInfo::exists(QStringLiteral(QF_SOURCE_DIR "/core/l10n/catalogues/app_") + locale +
                             QStringLiteral(".json"));
}

// Distinct argument values, so that each parameter can be found in the rendered text.
QStringList sampleArguments(const MessageKey &key)
{
    QStringList args;
    // An integer parameter gets 90210 plus its position, so the second one is 90211. A text
    // parameter gets its own name in angle brackets, such as <code> for one called code. Neither
    // is likely to occur in a message by chance, which keeps the counts meaningful.
    for (std::size_t i = 0; i < key.parameters.size(); ++i)
        args << (key.parameters[i].integer ? QString::number(90210 + i)
                                           : QStringLiteral("<") + QString::fromLatin1(key.parameters[i].name) +
                                                 QStringLiteral(">"));
    return args;
}

// The codes are lower case because compassDirection() tells case apart: ne gives a direction,
// while NE gives an empty text.
const char *const kCompassCodes[] = {"n", "ne", "e", "se", "s", "sw", "w", "nw"};

TEST(AppLocalizationsTest, EveryCatalogueGivesEveryKeyWithTheEnglishParameters)
{
    const auto english = catalogue("en");
    ASSERT_TRUE(english);
    // Both totals are pinned, so adding a message or a catalogue means updating them here. A
    // mismatch stops the test before the loop.
    ASSERT_EQ(messageKeys().size(), 291u);
    ASSERT_EQ(catalogueLocales().size(), 16);
    for (const auto &locale : catalogueLocales()) {
        SCOPED_TRACE(locale.toStdString());
        const auto c = createAppLocalizations(locale);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->localeName(), locale);
        int differing = 0;
        for (const auto &key : messageKeys()) {
            SCOPED_TRACE(key.name);
            const QStringList args = sampleArguments(key);
            const QString text = key.render(*c, args);
            const QString en = key.render(*english, args);
            // The sample argument is not a compass code, so this message renders as empty and
            // would fail the next check. Leaving here also keeps it out of the count of differing
            // texts.
            if (std::string_view(key.name) == "compassDirection")
                continue;  // a selection, checked below
            EXPECT_FALSE(text.trimmed().isEmpty());
            // The English text sets the expected number, so a translation may neither drop a
            // parameter nor repeat it where English does not.
            for (const auto &arg : args)
                EXPECT_EQ(text.count(arg), en.count(arg)) << text.toStdString();
            // The comparison adds 1 for a text that differs from English and 0 for one that is the
            // same.
            differing += text != en;
        }
        for (const char *code : kCompassCodes)
            EXPECT_FALSE(c->compassDirection(QString::fromLatin1(code)).isEmpty()) << code;
        // A catalogue with a file of its own must not be English in disguise.
        if (locale != u"en" && hasOwnFile(locale)) {
            // Some messages rightly match English, such as abbreviations, so only a majority has
            // to differ. With 291 keys the limit is 145, and 146 differing texts are enough.
            EXPECT_GT(differing, int(messageKeys().size()) / 2);
        }
    }
}

// Holds rules that apply whatever the language: some texts equal the English ones, some pairs of
// keys read alike, and the app name and links occur only in the messages meant to carry them.
TEST(AppLocalizationsTest, InvariantsHoldInEveryCatalogue)
{
    const auto english = catalogue("en");
    // These messages must match the English rendering in each locale, so a translator may not
    // localise them.
    const QStringList sameEverywhere = {
        QStringLiteral("layerMixedLayerDepthShort"), QStringLiteral("layerProductivityShort"),
        QStringLiteral("layerSeaSurfaceSalinityShort"), QStringLiteral("settingsInstrumentsBadgeAis"),
        QStringLiteral("settingsInstrumentsBadgeGnss"), QStringLiteral("settingsInstrumentsSerial"),
        QStringLiteral("settingsInstrumentsTcp"), QStringLiteral("settingsInstrumentsUdp"),
        QStringLiteral("vesselImo"), QStringLiteral("vesselMmsi"), QStringLiteral("vesselNavStatusSart"),
        QStringLiteral("vesselUnnamed")};
    // The two keys of a pair must give the same text within one locale, though that text differs
    // between locales. A text parameter is rendered as its own name, so paired messages that take
    // one must also name it alike.
    const QList<std::pair<QString, QString>> pairs = {
        {QStringLiteral("settingsTrackExportGpx"), QStringLiteral("settingsExportGpx")},
        {QStringLiteral("settingsTrackDeleted"), QStringLiteral("settingsDeleted")},
        {QStringLiteral("settingsTrackDeleteAll"), QStringLiteral("settingsDeleteAll")},
        {QStringLiteral("settingsSpeed"), QStringLiteral("vesselSpeed")},
        {QStringLiteral("accountInviteCodeHint"), QStringLiteral("accountInviteCodeTitle")},
        {QStringLiteral("dialogDeletePointsOwnerOnlyTitle"), QStringLiteral("dialogDeleteAllRoutesOwnerOnlyTitle")}};
    const QString link = QLatin1String(build::kWebsiteUrl) + QStringLiteral("#download");

    for (const auto &locale : catalogueLocales()) {
        SCOPED_TRACE(locale.toStdString());
        const auto c = createAppLocalizations(locale);
        QHash<QString, QString> texts;
        for (const auto &key : messageKeys()) {
            const QString name = QString::fromLatin1(key.name);
            // The text is stored before the exemption below, so the map covers the two exempt
            // messages as well.
            texts.insert(name, key.render(*c, sampleArguments(key)));
            // These two messages name the app on purpose, and the invite also carries the download
            // link. They get exact checks of their own further down.
            if (name == u"accountInviteCreated" || name == u"faqInstrumentsAnswer")
                continue;
            EXPECT_FALSE(texts[name].contains(QStringLiteral("Quillfin"))) << key.name;
            EXPECT_FALSE(texts[name].contains(QStringLiteral("://"))) << key.name;
            EXPECT_FALSE(texts[name].contains(QLatin1Char('@'))) << key.name;
        }
        // A separate pass over the finished map, which leaves the exemption of the first loop
        // without effect on this rule.
        for (const auto &key : messageKeys()) {
            if (sameEverywhere.contains(QString::fromLatin1(key.name))) {
                EXPECT_EQ(texts[QString::fromLatin1(key.name)], key.render(*english, sampleArguments(key))) << key.name;
            }
        }
        for (const auto &[a, b] : pairs)
            EXPECT_EQ(texts[a], texts[b]) << a.toStdString();

        EXPECT_EQ(c->faqInstrumentsAnswer().count(QStringLiteral("Quillfin")), 1);
        const QString invite = c->accountInviteCreated(QStringLiteral("K7Q2MX"));
        const QStringList lines = invite.split(QLatin1Char('\n'));
        // The layout is the code line, a blank line, a heading and four numbered steps, seven
        // lines in all. The check is fatal because the lines are indexed below.
        ASSERT_EQ(lines.size(), 7) << invite.toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("K7Q2MX")));
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Quillfin")));
        EXPECT_TRUE(lines[1].isEmpty());
        EXPECT_TRUE(lines[3].contains(QStringLiteral("Quillfin")));
        EXPECT_EQ(invite.count(QStringLiteral("Quillfin")), 2);
        EXPECT_EQ(invite.count(link), 1);
        const qsizetype at = lines[3].indexOf(link);
        EXPECT_GT(at, 0);
        // The link must stand in brackets, either ASCII or the full-width pair U+FF08 and U+FF09.
        // Words may come between the opening bracket and the link, but the closing bracket has to
        // follow the link directly, so that no other character runs into the address.
        EXPECT_TRUE(lines[3].left(at).contains(QLatin1Char('(')) || lines[3].left(at).contains(u'\uFF08'));
        EXPECT_TRUE(lines[3].mid(at + link.size()).startsWith(QLatin1Char(')')) ||
                    lines[3].mid(at + link.size()).startsWith(u'\uFF09'));

        // Callers pass the length already formatted and the unit; both stay together.
        EXPECT_TRUE(c->dialogClearTrackMessageWithLength(QStringLiteral("3.25"), QStringLiteral("km"))
                        .contains(QStringLiteral("3.25 km")));
        EXPECT_TRUE(c->pointDefaultName(1234).contains(QStringLiteral("1234")));
        EXPECT_TRUE(c->vesselUnknownType(0).contains(QLatin1Char('0')));
        // Upper case, a spelled-out direction and a null string all count as unknown and give an
        // empty text, not a fallback direction.
        for (const QString &other : {QStringLiteral("NE"), QStringLiteral("north"), QString()})
            EXPECT_TRUE(c->compassDirection(other).isEmpty()) << other.toStdString();
    }
}

// Pins the full English wording, including how numbers are written: 1234 and 366123456 appear
// without group separators, and -3 keeps its sign after the hash as #-3. The two share messages
// end in a space after the colon, which a trimming editor could lose unnoticed.
TEST(AppLocalizationsTest, EnglishMessagesPlaceTheirParameters)
{
    const auto en = catalogue("en");
    const struct {
        QString actual;
        QString expected;
    } cases[] = {
        {en->pointDefaultName(1234), QStringLiteral("Point #1234")},
        {en->pointDefaultName(-3), QStringLiteral("Point #-3")},
        {en->vesselUnknownType(0), QStringLiteral("Type 0")},
        {en->vesselUnnamed(366123456), QStringLiteral("MMSI 366123456")},
        {en->compassDirection(QStringLiteral("ne")), QStringLiteral("NE")},
        {en->compassDirection(QStringLiteral("w")), QStringLiteral("W")},
        {en->compassDirection(QStringLiteral("NE")), QString()},
        {en->compassDirection(QStringLiteral("north")), QString()},
        {en->compassDirection(QString()), QString()},
        {en->pointDistanceBearing(QStringLiteral("12.4"), QStringLiteral("nm"), QStringLiteral("NE")),
         QStringLiteral("12.4 nm NE")},
        {en->dialogClearTrackMessageWithLength(QStringLiteral("3.25"), QStringLiteral("km")),
         QStringLiteral("Are you sure you want to delete the 3.25 km track of where you've been from the chart?")},
        {en->shareRouteMessage(), QStringLiteral("Route link: ")},
        {en->shareWaypointMessage(QStringLiteral("Canyon")), QStringLiteral("Coordinate link for Canyon: ")},
        {en->settingsNmeaScanFoundCount(3), QStringLiteral("Added 3 sources")},
        {en->vesselRateOfTurnValue(QStringLiteral("12.5")), QStringLiteral("12.5°/min")},
        {en->accountInviteCreated(QStringLiteral("K7Q2MX")),
         QStringLiteral("Quillfin invite code: K7Q2MX\n\nTo redeem:\n1. Open Quillfin (download at ") +
             QLatin1String(build::kWebsiteUrl) +
             QStringLiteral("#download)\n2. Go to Settings → Professional Plan → Redeem Invite\n"
                            "3. Enter this code\n4. Verify your email")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// Japanese and Turkish name the direction first; every other catalogue keeps the English order.
TEST(AppLocalizationsTest, DistanceAndBearingOrderFollowsTheLanguage)
{
    for (const auto &locale : catalogueLocales()) {
        if (!hasOwnFile(locale))
            continue;
        SCOPED_TRACE(locale.toStdString());
        const auto c = createAppLocalizations(locale);
        // The arguments are the same for each locale, with the direction already given as NE, so
        // only the order and the linking words can differ.
        const QString text = c->pointDistanceBearing(QStringLiteral("12.4"), QStringLiteral("nm"), QStringLiteral("NE"));
        if (locale == u"ja")
            EXPECT_EQ(text, QStringLiteral("NE方向に12.4 nm"));
        else if (locale == u"tr")
            EXPECT_EQ(text, QStringLiteral("NE yönünde 12.4 nm"));
        else
            EXPECT_EQ(text, QStringLiteral("12.4 nm NE"));
    }
}

TEST(AppLocalizationsTest, TraditionalChineseInheritsWhatItDoesNotOverride)
{
    const auto zh = catalogue("zh");
    const auto tw = catalogue("zh_TW");
    // The cast succeeds only if the zh_TW catalogue derives from the zh class. That inheritance is
    // what supplies the messages it does not override.
    EXPECT_NE(dynamic_cast<const AppLocalizationsZh *>(tw.get()), nullptr);
    EXPECT_EQ(tw->layerMixedLayerDepthShort(), zh->layerMixedLayerDepthShort());
    EXPECT_EQ(tw->layoutDirection(), Qt::LeftToRight);
}

TEST(AppLocalizationsTest, ArabicAndHebrewLayOutRightToLeft)
{
    for (const auto &locale : catalogueLocales()) {
        SCOPED_TRACE(locale.toStdString());
        // Both directions are checked, so a locale that turns right-to-left by mistake fails as
        // well as one that should and does not.
        const bool rtl = locale == u"ar" || locale == u"he";
        EXPECT_EQ(createAppLocalizations(locale)->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

}  // namespace
}  // namespace qf
