// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/data/services/desktop_share_sink.h"

#include "tests/core/data/services/sharing/share_outcome.h"
#include "tests/support/test_util.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace qf {
namespace {

using Outcome = test::ShareOutcome;

// Checks the desktop share sink with an injected path chooser, then the real save dialog on its
// own. sinkAnswering() builds a sink whose chooser records its question in asked and gives a fixed
// answer; run() drives the returned task to an Outcome holding a result or an error text. The file
// tests share the source that SetUp() writes and read the disk back to see what a save did.
Outcome run(QCoro::Task<ShareResult> task) { return test::runShare(std::move(task)); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A fatal assertion in a helper returns from the helper only, so the test body goes on after a
    // failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The marker makes a comparison with a missing file fail visibly, where an empty array could
    // pass for an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class DesktopShareSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::tempDir();
        source = dir + QStringLiteral("/quillfin-route.gpx");
        writeFile(source, "<gpx/>\n");
    }
    ShareSink sinkAnswering(std::optional<QString> destination)
    {
        return desktopShareSink([this, destination](QString title, QString suggested)
                                    -> QCoro::Task<std::optional<QString>> {
            // Recorded as "Subject|/folder/quillfin-route.gpx", so one string shows both
            // arguments; an empty list means the chooser was not asked.
            asked << title + QLatin1Char('|') + suggested;
            co_return destination;
        });
    }
    ShareRequest fileRequest() const
    {
        return {{ShareFile{source, QStringLiteral("application/gpx+xml")}}, QStringLiteral("Caption"),
                QStringLiteral("Subject")};
    }

    QString dir;
    QString source;
    QStringList asked;
};

TEST_F(DesktopShareSinkTest, SavesTheFileWhereTheUserChoosesReplacingWhatWasThere)
{
    const QString target = dir + QStringLiteral("/kept.gpx");
    // 25 bytes against the 7 of the source: a save that did not truncate would leave a tail of the
    // old text.
    writeFile(target, "older and longer content\n");
    const Outcome outcome = run(sinkAnswering(target)(fileRequest()));
    ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
    EXPECT_EQ(outcome.result->status, ShareStatus::success);
    EXPECT_EQ(readFile(target), QByteArray("<gpx/>\n"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QLatin1String("Subject|"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].endsWith(QLatin1String("/quillfin-route.gpx"))) << asked[0].toStdString();

    // Saving onto the shared file itself leaves it intact.
    const Outcome onto = run(sinkAnswering(source)(fileRequest()));
    ASSERT_TRUE(onto.result) << onto.error.toStdString();
    EXPECT_EQ(readFile(source), QByteArray("<gpx/>\n"));
}

TEST_F(DesktopShareSinkTest, CancellingIsADismissalAndAFailedSaveAnErrorThatKeepsTheOldFile)
{
    // nullopt is the chooser's cancel: a result with status dismissed, not an error.
    const Outcome cancelled = run(sinkAnswering(std::nullopt)(fileRequest()));
    ASSERT_TRUE(cancelled.result);
    EXPECT_EQ(cancelled.result->status, ShareStatus::dismissed);

    const Outcome noFolder = run(sinkAnswering(dir + QStringLiteral("/missing/x.gpx"))(fileRequest()));
    EXPECT_FALSE(noFolder.result);
    EXPECT_TRUE(noFolder.error.contains(QLatin1String("cannot save"))) << noFolder.error.toStdString();

    const QString target = dir + QStringLiteral("/kept.gpx");
    writeFile(target, "older\n");
    // With the source gone the read fails, and the existing target must survive that.
    QFile::remove(source);
    const Outcome gone = run(sinkAnswering(target)(fileRequest()));
    EXPECT_FALSE(gone.result);
    EXPECT_TRUE(gone.error.contains(QLatin1String("cannot read"))) << gone.error.toStdString();
    EXPECT_EQ(readFile(target), QByteArray("older\n"));
}

TEST_F(DesktopShareSinkTest, TextAloneGoesToTheClipboard)
{
    // No files in the request. The chooser would answer nullopt, so success together with an empty
    // asked shows it was bypassed.
    const Outcome outcome = run(sinkAnswering(std::nullopt)({{}, QStringLiteral("41.5, -70.25"), QStringLiteral("S")}));
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->status, ShareStatus::success);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("41.5, -70.25"));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(DesktopShareSinkTest, TheSaveDialogAnswersTheChosenPathOrNothing)
{
    const SavePathChooser choose = saveDialogChooser();
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        // The outer optional says whether the coroutine has finished, the inner one is the user's
        // choice; a single optional could not tell a cancel from no answer yet.
        std::optional<std::optional<QString>> answer;
        // Kept in a named variable because the coroutine reads its captures through the closure
        // after it resumes.
        auto ask = [&]() -> QCoro::Task<void> {
            auto task = choose(QStringLiteral("Share route"), dir + QStringLiteral("/quillfin-route.gpx"));
            answer = co_await std::move(task);
        };
        auto started = ask();
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    dialog = d;
            }
            return dialog != nullptr;
        }));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Share route"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        const QString chosen = dir + QStringLiteral("/chosen.gpx");
        if (accept) {
            dialog->selectFile(chosen);
            // accept() is protected in QFileDialog and public in QDialog, hence the cast.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, accept ? std::optional(chosen) : std::nullopt);
        // The chooser only names a path; writing is the sink's work.
        EXPECT_FALSE(QFile::exists(chosen));
    }
}

}  // namespace
}  // namespace qf
