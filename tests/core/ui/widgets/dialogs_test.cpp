// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/editable_coordinate_text.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_text_field.h"

#include "tests/support/test_util.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace qf;

// Drives the confirm and input dialogs and the inline coordinate editor with synthesised clicks
// and keys, then checks what they report back. A dialog test starts a task with a show function,
// finds the dialog among the window's children, acts on it, and runs the task to read the answer.
// The coordinate tests put the field above a neighbouring widget and record its callbacks in
// lists, so that both the number and the order of calls can be checked. Both fixtures wait for an
// active window before any input, because keyboard focus depends on it.
class DialogFixture : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The dialog once it has been laid out, so its buttons can be clicked.
    template <typename D>
    D *dialog()
    {
        // Answered dialogs are only hidden until the loop deletes them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The result is null when the window has no such dialog, and the wait for its layout is
        // then skipped.
        D *d = window.findChild<D *>();
        if (d)
            qf::test::waitUntil([&] { return !d->confirmButton()->size().isEmpty(); });
        return d;
    }

    QWidget window;
};

TEST_F(DialogFixture, ConfirmAnswersTrueFalseOrNone)
{
    enum class Act { confirm, cancel, escape, pressOutside };
    struct Row {
        const char *name;
        Act act;
        // Set for an answer given by a button, nullopt for a dialog dismissed without one.
        std::optional<bool> expected;
    };
    const Row rows[] = {
        {"confirm", Act::confirm, true},
        {"cancel", Act::cancel, false},
        {"escape", Act::escape, std::nullopt},
        {"press outside", Act::pressOutside, std::nullopt},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto task = showAppConfirmDialog(&window, QStringLiteral("Delete all points?"), QStringLiteral("This cannot be undone."),
                                         QStringLiteral("Delete"), QStringLiteral("Cancel"));
        auto *d = dialog<AppConfirmDialog>();
        ASSERT_TRUE(d);
        ASSERT_TRUE(d->cancelButton());
        switch (r.act) {
        case Act::confirm: QTest::mouseClick(d->confirmButton(), Qt::LeftButton, {}, QPoint(4, 4)); break;
        case Act::cancel: QTest::mouseClick(d->cancelButton(), Qt::LeftButton, {}, QPoint(4, 4)); break;
        case Act::escape: QTest::keyClick(d, Qt::Key_Escape); break;
        // The point is in the dialog's own coordinates, close to its corner and so clear of the
        // centred card.
        case Act::pressOutside: QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3)); break;
        }
        // There are two optionals here: the outer one, from runTask, is filled when the task gave
        // a result, and the inner one is the user's answer. A dismissed dialog is a filled outer
        // optional around an empty inner one.
        const auto answer = qf::test::runTask(std::move(task));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, r.expected);
        EXPECT_FALSE(d->isVisible());
        // Removes the hidden dialog now, so that the next row cannot find this one in place of its
        // own. The pointer d is dead after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window.findChild<AppConfirmDialog *>());
    }
}

TEST_F(DialogFixture, ConfirmLooksAsAsked)
{
    // With nullopt for the cancel label no cancel button is made, and the final false gives the
    // confirm button a colour other than the red checked further down.
    auto task = showAppConfirmDialog(&window, QStringLiteral("Notice"), QStringLiteral("Only the owner may delete."),
                                     QStringLiteral("OK"), std::nullopt, false);
    auto *d = dialog<AppConfirmDialog>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cancelButton(), nullptr);
    EXPECT_EQ(d->confirmButton()->foregroundColor().rgba(), 0xFF043484u);
    // At most of(420) wide, centred.
    EXPECT_EQ(d->cardGeometry().width(), 357);
    // A card 357 wide in 600 pixels runs from x 121 to 477, and QRect::center gives (121 + 477) /
    // 2 = 299.
    EXPECT_EQ(d->cardGeometry().center().x(), 299);
    // A press inside the card but off its buttons keeps it open.
    QTest::mouseClick(d, Qt::LeftButton, {}, d->cardGeometry().topLeft() + QPoint(5, 5));
    EXPECT_TRUE(d->isVisible());
    QTest::mouseClick(d->confirmButton(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(qf::test::runTask(std::move(task)), std::optional<std::optional<bool>>(true));

    // The cancel label and the last argument keep their defaults here, and the confirm button
    // comes out red.
    auto red = showAppConfirmDialog(&window, QStringLiteral("Delete?"), QStringLiteral("Sure?"), QStringLiteral("Delete"));
    d = dialog<AppConfirmDialog>();
    EXPECT_EQ(d->confirmButton()->foregroundColor().rgba(), 0xFFD32F2Fu);
    delete d;  // a dialog that goes away unanswered answers none
    // A bare nullopt would stand for an empty outer optional, so the expected value wraps an empty
    // answer in a filled one.
    EXPECT_EQ(qf::test::runTask(std::move(red)), std::make_optional(std::optional<bool>()));
}

TEST_F(DialogFixture, InputTrimsAndStaysOpenWhenEmpty)
{
    auto task = showAppInputDialog(&window, QStringLiteral("Join a team"), QStringLiteral("Invite code"),
                                   QStringLiteral("Cancel"), QStringLiteral("Join"));
    auto *d = dialog<AppInputDialog>();
    ASSERT_TRUE(d);
    // Three blanks trim to nothing, so neither the button nor Return may answer the dialog.
    QTest::keyClicks(d->field(), QStringLiteral("   "));
    QTest::mouseClick(d->confirmButton(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(d->field(), Qt::Key_Return);
    // Gives the event loop time in which an unwanted close would show.
    QTest::qWait(10);
    EXPECT_TRUE(d->isVisible());
    d->field()->clear();
    QTest::keyClicks(d->field(), QStringLiteral("  abc "));
    QTest::keyClick(d->field(), Qt::Key_Return);
    EXPECT_EQ(qf::test::runTask(std::move(task)), std::optional<std::optional<QString>>(QStringLiteral("ABC")));

    auto cancelled = showAppInputDialog(&window, QStringLiteral("Join a team"), QStringLiteral("Invite code"),
                                        QStringLiteral("Cancel"), QStringLiteral("Join"));
    d = dialog<AppInputDialog>();
    QTest::keyClicks(d->field(), QStringLiteral("XYZ"));
    // Cancelling drops the typed text: the answer is none, not "XYZ".
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(qf::test::runTask(std::move(cancelled)), std::make_optional(std::optional<QString>()));
}

class CoordinateFixture : public testing::Test {
protected:
    // Call it once per test, as it installs a layout on the window. The value of accept is what
    // onSubmit returns, so false plays a caller that refuses the text.
    void make(bool editable, bool accept = true)
    {
        auto *l = new QVBoxLayout(&window);
        EditableCoordinateText::Params p;
        p.text = QStringLiteral("12.3456, -45.6789");
        p.editable = editable;
        p.onSubmit = [this, accept](const QString &t) {
            submitted.append(t);
            return accept;
        };
        p.onEditingChanged = [this](bool e) { editing.append(e); };
        field = new EditableCoordinateText(p, &window);
        other = new QWidget(&window);
        // An empty widget has no size of its own to ask for, so the minimum height keeps room for
        // the clicks at (5, 5).
        other->setMinimumHeight(40);
        l->addWidget(field);
        l->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Focus starts the edit. Selecting everything first makes the typed text replace the initial
    // coordinates instead of joining them.
    void startEdit(const QString &typed)
    {
        field->setFocus();
        ASSERT_TRUE(qf::test::waitUntil([&] { return field->hasFocus(); }));
        field->selectAll();
        QTest::keyClicks(field, typed);
    }

    QWidget window;
    EditableCoordinateText *field = nullptr;
    QWidget *other = nullptr;
    QStringList submitted;
    // Values from onEditingChanged in order: one complete edit reads true, false.
    QList<bool> editing;
};

TEST_F(CoordinateFixture, EnterSubmitsOnceThoughTheFocusLossFollows)
{
    make(true);
    startEdit(QStringLiteral("1, 2"));
    // The field watches for presses elsewhere only during an edit, so this is true here and false
    // again at the end.
    EXPECT_TRUE(field->isListeningOutside());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(field->hasFocus());
    // Return has already submitted and given up the focus, so this press must not add a second
    // entry.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(submitted, QStringList{QStringLiteral("1, 2")});
    EXPECT_EQ(editing, (QList<bool>{true, false}));
    EXPECT_FALSE(field->isListeningOutside());
}

TEST_F(CoordinateFixture, PressOutsideSubmitsAndPressInsideKeepsEditing)
{
    make(true);
    startEdit(QStringLiteral("3, 4"));
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(submitted.isEmpty());
    // A plain QWidget takes no focus when clicked, so the field itself has to notice the press
    // outside, submit and let go of the focus.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(submitted, QStringList{QStringLiteral("3, 4")});
}

TEST_F(CoordinateFixture, RefusedTextGivesWayToTheCallersText)
{
    make(true, false);
    startEdit(QStringLiteral("nonsense"));
    // A new text from the caller does not overwrite what is being typed...
    field->setSourceText(QStringLiteral("1.0000, 2.0000"));
    EXPECT_EQ(field->text(), QStringLiteral("nonsense"));
    // ...but replaces it once the edit is refused.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("nonsense")});
    EXPECT_EQ(field->text(), QStringLiteral("1.0000, 2.0000"));
    // With no edit under way, a new source text shows at once.
    field->setSourceText(QStringLiteral("5.0000, 6.0000"));
    EXPECT_EQ(field->text(), QStringLiteral("5.0000, 6.0000"));
}

TEST_F(CoordinateFixture, ReadOnlyIsGreyAndNeverSubmits)
{
    // Typing, Return and a press outside, which carry an edit through in the tests above, are
    // repeated here and must leave both the text and the submitted list untouched.
    make(false);
    EXPECT_EQ(field->textStyle().color->rgba(), 0xFF666666u);
    EXPECT_TRUE(field->isReadOnly());
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("9"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("12.3456, -45.6789"));
}

TEST_F(CoordinateFixture, RemovedWhileEditingEndsTheEditWithoutSubmitting)
{
    make(true);
    startEdit(QStringLiteral("7, 8"));
    // Deleting the field in mid-edit still reports the end of editing, but the unfinished text is
    // not submitted. The lists belong to the fixture and are alive at this point, so the callback
    // can write to them.
    delete field;
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(editing, (QList<bool>{true, false}));
}

}  // namespace
