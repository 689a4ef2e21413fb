// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"

#include <QApplication>

#include <functional>

namespace qf::app {

// The application object: an exception escaping an event handler is written to the console,
// reported as an "app_exception" span with the source "qt", and the event counts as unhandled.
class QF_APP_EXPORT ReportingApplication final : public QApplication {
    Q_OBJECT
public:
    ReportingApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Runs one delivery; what it throws is logged and reported, and counts as unhandled.
    static bool deliverGuarded(const std::function<bool()> &deliver);
};

}  // namespace qf::app
