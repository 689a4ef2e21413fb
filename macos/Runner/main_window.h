// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

namespace qf {

class AppDelegate;
class MethodChannelRegistry;

// The main window: at least 720 x 540, filling the screen's usable area one loop turn after it
// is made, with the library's root as its content.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(MethodChannelRegistry *channels, AppDelegate *delegate, QWidget *parent = nullptr);

    void setRootWidget(QWidget *root);
    // Shows the window in front of the others, restored when minimised.
    void bringToFront();

private:
    void fillScreen();
};

}  // namespace qf
