// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_updater.h"

#include <QDebug>
#include <QLibrary>

#include <exception>

namespace qf::app {

namespace {

// Connects the start-up to an optional update framework and decides whether the application goes
// on starting. The backend is either a pair of functions resolved from a library or this one,
// which completes at once and does nothing. Start-up first checks the arguments for a hook, then
// initialises the backend with the feed, and only in a normal run leaves the apply step going in
// the background. A hook run leads to exitProcess with status 0 on the paths without a feed, with
// a failed initialisation and with a successful one.
class NullUpdateBackend final : public UpdateBackend {
public:
    QCoro::Task<void> initialize(QUrl) override { co_return; }
    QCoro::Task<void> waitForExitThenApply() override { co_return; }
};

// A framework library exports "qf_update_initialize(const char *feed)" and
// "qf_update_wait_and_apply()", each answering 0 on success.
class LibraryUpdateBackend final : public UpdateBackend {
public:
    using Init = int (*)(const char *);
    using Apply = int (*)();

    LibraryUpdateBackend(std::unique_ptr<QLibrary> library, Init init, Apply apply)
        : m_library(std::move(library)), m_init(init), m_apply(apply)
    {
    }

    QCoro::Task<void> initialize(QUrl feedUrl) override
    {
        // The encoded URL is a temporary that lives until the call returns, so the pointer is
        // valid only during the call.
        const int rc = m_init(feedUrl.toEncoded().constData());
        // The exception is stored in the task and rethrown where it is awaited, which is how
        // initDesktopUpdater comes to catch it.
        if (rc != 0)
            throw std::runtime_error("update framework initialisation returned " + std::to_string(rc));
        co_return;
    }

    QCoro::Task<void> waitForExitThenApply() override
    {
        const int rc = m_apply();
        if (rc != 0)
            throw std::runtime_error("update framework returned " + std::to_string(rc));
        co_return;
    }

private:
    // Destroying a QLibrary does not unload it; the two pointers below stay usable as long as
    // nothing unloads the library.
    std::unique_ptr<QLibrary> m_library;
    Init m_init;
    Apply m_apply;
};

// Prepares the update for the next launch; never fails towards the start-up.
QCoro::Task<void> prepareUpdateForNextLaunch(UpdateBackend &backend)
{
    try {
        co_await backend.waitForExitThenApply();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Desktop update check skipped: ") + QString::fromUtf8(e.what())
                                  + QStringLiteral("\n") + QStringLiteral("(no stack trace)");
    }
}

}  // namespace

UpdateBackend::~UpdateBackend() = default;

std::unique_ptr<UpdateBackend> UpdateBackend::null() { return std::make_unique<NullUpdateBackend>(); }

std::unique_ptr<UpdateBackend> UpdateBackend::platform()
{
    auto library = std::make_unique<QLibrary>(QStringLiteral("quillfin-updater"));
    // resolve() loads the library on first use and gives null when the library or the symbol is
    // missing, so one check covers both cases.
    auto init = reinterpret_cast<LibraryUpdateBackend::Init>(library->resolve("qf_update_initialize"));
    auto apply = reinterpret_cast<LibraryUpdateBackend::Apply>(library->resolve("qf_update_wait_and_apply"));
    if (!init || !apply)
        return null();
    return std::make_unique<LibraryUpdateBackend>(std::move(library), init, apply);
}

bool isUpdaterHookMode(const QStringList &arguments)
{
    for (const QString &hook : kUpdaterHookArguments)
        if (arguments.contains(hook, Qt::CaseSensitive))
            return true;
    return false;
}

QString updateFeedUrl(const QString &configuredBase)
{
    // Trimmed before the prefix test, so blanks around the setting do not disable updates. The
    // test is case-sensitive.
    QString url = configuredBase.trimmed();
    if (!url.startsWith(QLatin1String("https://")))
        return {};
    // A base ending in "feed" and one ending in "feed/" both end in "feed/macos/".
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url + QStringLiteral("macos/");
}

QCoro::Task<bool> initDesktopUpdater(QStringList arguments, DesktopUpdaterOptions options)
{
    // Decided first: a hook run must never start the application, whatever the feed.
    const bool hookMode = isUpdaterHookMode(arguments);
    const QString feed = updateFeedUrl(options.feedBaseUrl);
    if (feed.isEmpty()) {
        if (hookMode) {
            // exitProcess may return, as when it merely ends an event loop, so the false answer is
            // what stops the caller.
            options.exitProcess(0);
            co_return false;
        }
        co_return true;
    }
    try {
        co_await options.backend.initialize(QUrl(feed));
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Desktop updater initialisation failed: ") + QString::fromUtf8(e.what())
                                  + QStringLiteral("\n") + QStringLiteral("(no stack trace)");
        if (hookMode) {
            options.exitProcess(0);
            co_return false;
        }
        co_return true;
    }
    if (hookMode) {
        options.exitProcess(0);
        co_return false;
    }
    // The task is dropped, so start-up does not wait for it. The backend goes in as a parameter
    // because a capture would die with the temporary lambda, while the coroutine keeps its
    // parameters. The backend itself must outlive the wait.
    [](UpdateBackend &backend) -> QCoro::Task<void> { co_await prepareUpdateForNextLaunch(backend); }(options.backend);
    co_return true;
}

}  // namespace qf::app
