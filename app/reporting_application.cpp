// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/reporting_application.h"

#include "core/data/services/app/telemetry_service.h"

#include <QDebug>

namespace qf::app {

// Routes event delivery through one guard, so that an exception from a handler does not travel on
// into Qt's event loop, which does not support that.
ReportingApplication::ReportingApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool ReportingApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool ReportingApplication::deliverGuarded(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Uncaught exception in an event handler:" << e.what();
        TelemetryService::trackException(e, std::nullopt, QStringLiteral("qt"));
    } catch (...) {
        // A thrown value outside std::exception has no what() text, so the current exception
        // pointer is reported instead.
        qWarning().noquote() << "Uncaught non-standard exception in an event handler";
        TelemetryService::trackException(std::current_exception(), QStringLiteral("qt"));
    }
    // Reached only after an exception; otherwise the handler's own answer is returned.
    return false;
}

}  // namespace qf::app
