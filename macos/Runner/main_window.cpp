// SPDX-License-Identifier: GPL-3.0-or-later
#include "macos/Runner/main_window.h"

#include "core/utils/method_channel.h"
#include "macos/Runner/app_delegate.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace qf {

// Builds the top-level window, sizes it to the screen and shows or restores it on request. The
// constructor binds the GPX channel, which releases paths the delegate was holding, and queues
// fillScreen() for the event loop.
MainWindow::MainWindow(MethodChannelRegistry *channels, AppDelegate *delegate, QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillfin Helmdeck"));
    setMinimumSize(720, 540);
    resize(1280, 800);
    delegate->bindGpxChannel(channels->channel(QStringLiteral("quillfin/gpx")));
    QPointer<MainWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->fillScreen();
    });
}

void MainWindow::setRootWidget(QWidget *root)
{
    // QMainWindow takes ownership of root and deletes a previous central widget.
    setCentralWidget(root);
}

void MainWindow::bringToFront()
{
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::fillScreen()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen the 1280 x 800 size stays.
    if (!s)
        return;
    setGeometry(s->availableGeometry());
    update();
}

}  // namespace qf
