// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/content/faq_data.h"
#include "core/data/content/fish_data.h"
#include "core/l10n/app_localizations.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// Checks that the FAQ and the fish guide are complete in each language catalogue. The first test
// creates the localizations for a locale, builds both lists from them and compares the entries
// with this list, with kFishIds and with messages looked up by key. The second test pins some
// English texts to the reference data beside them. The order here matters, because the collected
// ids are compared with it as a whole list.
const QStringList kFaqIds = {
    QStringLiteral("faqInstrumentsQuestion"),   QStringLiteral("faqOfflineQuestion"),
    QStringLiteral("faqSstQuestion"),           QStringLiteral("faqChlorophyllQuestion"),
    QStringLiteral("faqMixedLayerDepthQuestion"), QStringLiteral("faqSeaSurfaceHeightQuestion"),
    QStringLiteral("faqAcronymsQuestion"),      QStringLiteral("faqMissingDataQuestion"),
    QStringLiteral("faqBestSourceQuestion"),    QStringLiteral("faqUpdateFrequencyQuestion"),
    QStringLiteral("faqTimezoneQuestion"),      QStringLiteral("faqBathymetryQuestion"),
    QStringLiteral("faqBoundariesQuestion"),    QStringLiteral("faqWeatherQuestion"),
};

// Renders a key of the catalogue by name, to tie each FAQ entry to its own messages.
QString message(const AppLocalizations &l, const QString &key)
{
    for (const auto &k : messageKeys())
        if (key == QLatin1String(k.name))
            return k.render(l, {});
    // An unknown key gives an empty string, so an FAQ id without a message fails the comparison
    // with its non-empty question.
    return {};
}

TEST(InfoContentTest, EveryCatalogueGivesFourteenFaqEntriesAndThirteenFish)
{
    for (const auto &locale : catalogueLocales()) {
        SCOPED_TRACE(locale.toStdString());
        const auto l = createAppLocalizations(locale);

        const auto faq = getFaqData(*l);
        ASSERT_EQ(faq.size(), 14u);
        QStringList ids;
        for (const auto &item : faq) {
            ids << item.id;
            EXPECT_FALSE(item.question.trimmed().isEmpty()) << item.id.toStdString();
            EXPECT_FALSE(item.answer.trimmed().isEmpty()) << item.id.toStdString();
            EXPECT_EQ(item.question, message(*l, item.id));
            // The id doubles as the key of the question, and the key of the answer is derived from
            // it: faqSstQuestion becomes faqSstAnswer. The replacement works on a copy because
            // QString::replace() changes the string it is called on.
            EXPECT_EQ(item.answer, message(*l, QString(item.id).replace(QStringLiteral("Question"), QStringLiteral("Answer"))));
        }
        EXPECT_EQ(ids, kFaqIds);  // the same ids in every language

        const auto fish = getFishData(*l);
        // A wrong count ends the test here, before the loop uses its index on kFishIds.
        ASSERT_EQ(fish.size(), 13u);
        QSet<QString> names;
        for (std::size_t i = 0; i < fish.size(); ++i) {
            SCOPED_TRACE(fishIdName(fish[i].base.id).toStdString());
            EXPECT_EQ(fish[i].base.id, kFishIds[i]);
            EXPECT_FALSE(fish[i].name.trimmed().isEmpty());
            EXPECT_FALSE(fish[i].description.trimmed().isEmpty());
            // Equal names collapse in the set, so its size reaches 13 only when the names all
            // differ within this language.
            names.insert(fish[i].name);
        }
        EXPECT_EQ(names.size(), 13);  // no species shows another's name
    }
}

TEST(InfoContentTest, EnglishFishGuideJoinsNamesToTheReferenceRows)
{
    const auto en = createAppLocalizations(u"en");
    const auto fish = getFishData(*en);
    EXPECT_EQ(fish.front().name, QStringLiteral("Atlantic Bluefin Tuna"));
    EXPECT_EQ(fish.back().name, QStringLiteral("Yellowfin Tuna"));
    // The row at index 1 must carry the reference data of the same species as its translated name.
    // A shift between the two sources would leave names beside another fish's figures.
    EXPECT_EQ(fish[1].base.scientificName, QStringLiteral("Thunnus orientalis"));
    EXPECT_EQ(fish[1].idealChl(), QStringLiteral("0.08-0.25 mg/m³"));
    EXPECT_EQ(fish[1].typicalChl(), QStringLiteral("0.05-0.5 mg/m³"));
    // Positions inside the list are checked as well as the ends, since two swapped descriptions
    // would pass the first test, which asks only that they are not empty.
    EXPECT_TRUE(fish[9].description.startsWith(QStringLiteral("White marlin prefer warm, clear, deep water.")));
    EXPECT_TRUE(fish[3].description.startsWith(QStringLiteral("Sailfish are the most coastal of the billfishes")));
}

}  // namespace
}  // namespace qf
