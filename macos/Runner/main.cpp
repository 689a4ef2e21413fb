// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_updater.h"
#include "app/main.h"
#include "app/reporting_application.h"
#include "app/ui/map/chart_web_engine.h"
#include "core/utils/method_channel.h"
#include "macos/Runner/app_delegate.h"
#include "macos/Runner/main_window.h"
#include "macos/Runner/single_instance_guard.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace {

int quitPipe[2] = {-1, -1};

void requestQuit(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the application shuts down as after its window closed.
void quitOnTerminationSignals(QObject *context)
{
    if (::pipe(quitPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, requestQuit);
    std::signal(SIGINT, requestQuit);
}

}  // namespace

int main(int argc, char **argv)
{
    // Worker threads (the tile proxy above all) run about twice as fast on Qt's own event
    // dispatcher as on glib's; the main thread keeps glib for the desktop integration.
    if (qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
    // Before anything starts the web engine.
    qf::prepareWebEngineForChart();
    // The chart's web view shares GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qf::app::ReportingApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillfin"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillfin Helmdeck"));
    QApplication::setQuitOnLastWindowClosed(true);

    // A second launch on the same data folder hands its files to the running one and ends. An
    // updater hook run is not a launch: it does its work and ends without a window.
    qf::SingleInstanceGuard guard(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!qf::app::isUpdaterHookMode(QCoreApplication::arguments())) {
        if (guard.sendToRunningInstance(qf::SingleInstanceGuard::gpxPathsOf(QCoreApplication::arguments())))
            return 0;
        if (!guard.listen())
            qWarning().noquote() << "Could not claim the single-instance socket" << guard.serverName();
    }

    quitOnTerminationSignals(&app);

    qf::MethodChannelRegistry channels;
    qf::AppDelegate delegate;
    app.installEventFilter(&delegate);

    int status = 0;
    {
        qf::MainWindow window(&channels, &delegate);
        QObject::connect(&guard, &qf::SingleInstanceGuard::activationRequested, &window,
                         [&window, &delegate](const QStringList &paths) {
                             QList<QUrl> urls;
                             for (const QString &path : paths)
                                 urls.append(QUrl::fromLocalFile(path));
                             delegate.openUrls(urls);
                             window.bringToFront();
                         });
        qf::app::appMain({QCoreApplication::arguments(), &channels,
                          [&window](QWidget *root) {
                              window.setRootWidget(root);
                              window.show();
                          },
                          [](int code) {
                              // Before the event loop runs, exit() would be lost: queue it.
                              QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); },
                                                        Qt::QueuedConnection);
                          }});
        status = app.exec();
    }
    qf::app::appShutdown();
    return status;
}
