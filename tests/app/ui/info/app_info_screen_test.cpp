// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/info/app_info_screen.h"

#include "core/data/content/faq_data.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/widgets/faq_card.h"
#include "core/ui/widgets/kit_text.h"

#include "tests/support/test_util.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace qf;

// Shows the information screen in Italian with both URL openers replaced, compares its cards with
// the FAQ data and clicks the support entry. The mail link is caught in opened, so no mail program
// starts.
TEST(DesktopAppInfoScreen, ShowsTheFaqAndWritesToSupportWithTheAppSubject)
{
    QWidget window;
    window.resize(500, 700);
    // Owned by the window and made before the screen, whose texts must come out in Italian to
    // match the list below.
    new LocalizationScope(&window, {QStringLiteral("it")});
    QList<QUrl> opened;
    desktop::AppInfoScreen::Deps deps;
    deps.email.supportAddress = QStringLiteral("support@example.invalid");
    deps.email.openerProgram = QString();  // no system opener: the URL opener gets the link
    deps.email.openUrl = [&](const QUrl &u) {
        opened.append(u);
        return true;
    };
    deps.openUrl = [](const QUrl &) { return true; };
    auto *screen = new desktop::AppInfoScreen(&window, deps);
    screen->setGeometry(window.rect());
    window.show();

    const std::vector<FaqItem> faq = getFaqData(*createAppLocalizations(u"it"));
    const QList<FaqCard *> cards = screen->findChildren<FaqCard *>();
    // Fatal, because the loop uses the card index on faq too.
    ASSERT_EQ(cards.size(), int(faq.size()));
    for (int i = 0; i < cards.size(); ++i) {
        QStringList shown;
        // A card may hold other texts besides the question, so one match is enough.
        for (const KitText *t : cards[i]->findChildren<KitText *>())
            shown << t->text();
        EXPECT_TRUE(shown.contains(faq[std::size_t(i)].question)) << i;
    }

    QWidget *email = screen->findChild<QWidget *>(QStringLiteral("emailTeam"));
    ASSERT_TRUE(email);
    QTest::mouseClick(email, Qt::LeftButton, {}, email->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(supportMailLink(QStringLiteral("Quillfin Helmdeck"), deps.email))});
    // Fully encoded, since the default toString() would show %20 as a space.
    EXPECT_TRUE(opened[0].toString(QUrl::FullyEncoded).contains(QLatin1String("subject=Quillfin%20Helmdeck")));
}

}  // namespace
