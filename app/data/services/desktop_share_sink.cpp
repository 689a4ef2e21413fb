// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/data/services/desktop_share_sink.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoro/QCoroSignal>

namespace qf {

namespace {

// Shares a request on the desktop: text without files goes to the clipboard, while files are
// copied one after another to paths the user picks. The share coroutine awaits the chooser for a
// path, then hands source and destination to the copy step, which throws ShareError when it cannot
// read or write. The chooser is passed in, so the dialog can be swapped without touching the
// copying.
QCoro::Task<std::optional<QString>> chooseInDialog(QString title, QString suggestedPath)
{
    // Without a parent nothing else can delete the dialog while the share waits on it.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->selectFile(suggestedPath);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The guarded pointer is null if the dialog was destroyed during the wait, which counts as a
    // cancel.
    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> chosen;
    if (dialog->result() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    dialog->deleteLater();
    co_return chosen;
}

// Replaces the destination only when the whole copy is written.
void saveCopy(const QString &source, const QString &destination)
{
    // Saving a file onto itself needs no copy. Canonical paths resolve links, so two spellings of
    // one existing file match.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(destination).canonicalFilePath())
        return;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw ShareError("cannot read " + source.toStdString() + ": " + in.errorString().toStdString());
    const QByteArray bytes = in.readAll();
    QSaveFile out(destination);
    // QSaveFile writes to a temporary file that commit() renames over the destination. A short
    // write skips the commit, so the old file stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ShareError("cannot save " + destination.toStdString() + ": " + out.errorString().toStdString());
}

QCoro::Task<ShareResult> shareOnDesktop(SavePathChooser choose, ShareRequest request)
{
    if (request.files.isEmpty()) {
        QGuiApplication::clipboard()->setText(request.text);
        co_return ShareResult{ShareStatus::success};
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const ShareFile &file : request.files) {
        const QString suggested = folder + QLatin1Char('/') + QFileInfo(file.path).fileName();
        auto chosen = choose(request.subject, suggested);
        const std::optional<QString> destination = co_await std::move(chosen);
        // Cancelling ends the whole share: with three files and a cancel at the second, the first
        // copy stays and the third is never offered.
        if (!destination)
            co_return ShareResult{ShareStatus::dismissed};
        saveCopy(file.path, *destination);
    }
    co_return ShareResult{ShareStatus::success};
}

}  // namespace

SavePathChooser saveDialogChooser() { return chooseInDialog; }

ShareSink desktopShareSink(SavePathChooser choose)
{
    // The share takes its own copy of the chooser, so replacing the sink cannot pull it away.
    return [choose = std::move(choose)](ShareRequest request) { return shareOnDesktop(choose, std::move(request)); };
}

}  // namespace qf
