// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/notices/store_recovered_notice.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_button.h"

#include "tests/support/test_util.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace qf;

// Shows the recovered store notice in a real window for several languages and text scales, then
// dismisses it with a click. Each pass sets the scale and the locale on the window before the
// notice opens, reads the dialog's texts, direction and geometry, and finally checks that the
// dialog object is gone. The texts are compared with the catalogue found from the same root
// widget, so no wording is fixed here.
TEST(StoreRecoveredNotice, TellsInTheUsersLanguageAtEveryScaleAndGoesAwayWhenRead)
{
    const struct {
        const char *locale;
        double bodyFontSize;  // 14 gives the scale 0.85, 19.93 about 1.21
        Qt::LayoutDirection direction;
    } rows[] = {
        {"en", 14, Qt::LeftToRight},
        {"en", 19.93, Qt::LeftToRight},
        {"ar", 19.93, Qt::RightToLeft},
        {"he", 14, Qt::RightToLeft},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.locale) + " at " + std::to_string(r.bodyFontSize));
        QWidget window;
        window.setProperty(ScaleContext::kBodyFontSizeProperty, r.bodyFontSize);
        window.resize(700, 600);
        auto *root = new QWidget(&window);
        root->resize(window.size());
        new LocalizationScope(&window, {QString::fromLatin1(r.locale)});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        AppConfirmDialog *dialog = desktop::showStoreRecoveredNotice(root);
        ASSERT_TRUE(dialog);
        // Until layout has run the button has no size, and the geometry checks and the click would
        // mean nothing.
        ASSERT_TRUE(test::waitUntil([&] { return !dialog->confirmButton()->size().isEmpty(); }));
        const AppLocalizations &l = *AppLocalizations::of(root);
        QStringList shown;
        for (const KitText *t : dialog->findChildren<KitText *>())
            shown << t->text();
        EXPECT_TRUE(shown.contains(l.storeRecoveredTitle()));
        EXPECT_TRUE(shown.contains(l.storeRecoveredMessage()));
        EXPECT_EQ(dialog->cancelButton(), nullptr) << "a notice, not a question";
        EXPECT_EQ(dialog->layoutDirection(), r.direction);
        EXPECT_TRUE(window.rect().contains(dialog->cardGeometry())) << "the card fits the window";
        // The width limit grows with the text: 420 at scale 0.85 is 357, so the card may be at
        // most 358 wide. The extra 1 allows for rounding.
        EXPECT_LE(dialog->cardGeometry().width(), qRound(AppScale::of(root, 420)) + 1);

        // The point is relative to the button, so the click lands near its top left corner instead
        // of its centre.
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_FALSE(dialog->isVisible());
        // A deleteLater is carried out by the event loop, which this test does not return to.
        // Sending the deferred deletes by hand lets the next check see whether the dialog was
        // destroyed and not just hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window.findChild<AppConfirmDialog *>());
    }
    // Without a parent widget there is nowhere to show the notice, and the caller gets null back.
    EXPECT_EQ(desktop::showStoreRecoveredNotice(nullptr), nullptr);
}

}  // namespace
