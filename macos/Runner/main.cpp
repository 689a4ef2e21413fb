// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"
#include "app/reporting_application.h"
#include "app/ui/map/chart_web_engine.h"
#include "core/utils/method_channel.h"
#include "macos/Runner/app_delegate.h"
#include "macos/Runner/main_window.h"

#include <QApplication>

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

    qf::MethodChannelRegistry channels;
    qf::AppDelegate delegate;
    app.installEventFilter(&delegate);

    qf::MainWindow window(&channels, &delegate);
    qf::app::appMain({QCoreApplication::arguments(), &channels,
                      [&window](QWidget *root) { window.setRootWidget(root); }});
    window.show();
    return app.exec();
}
