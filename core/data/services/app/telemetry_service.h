// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/app/tracing.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace qf {

class Clock;
class KeyValueStore;

// Where telemetry goes and what describes this installation. The credential is a build
// setting; empty means nothing is exported (logged once). It is never logged.
struct TelemetryConfig {
    KeyValueStore *store = nullptr;
    Clock *clock = nullptr;
    Clock *networkClock = nullptr;  // request time-outs; the clock above when null
    QUrl endpoint;          // the collector's "/otlp/v1/traces" URL
    QByteArray credential;  // Base64 of the Basic credential
    QString locale;
    QString osVersion;
    // Reads the application's version and build number; none when unavailable.
    std::function<std::optional<std::pair<QString, QString>>()> versionInfo;
};

// A marked point as telemetry sees it: id, title and its GeoJSON position (longitude first).
struct TelemetryPoint {
    QString id;
    QString title;
    QList<double> position;
};

struct InstrumentsConnectEvent {
    QString transport;
    QString outcome;
    qint64 durationMs = 0;
    int port = 0;
    std::optional<int> baudRate;
    QString hostKind;
    std::optional<QString> error;
};

struct InstrumentsScanEvent {
    QString outcome;
    int foundCount = 0;
    int addedCount = 0;
    qint64 durationMs = 0;
    std::optional<QString> error;
};

struct InstrumentsSourceEvent {
    QString action;
    QString transport;
    bool sourceEnabled = false;
    bool hasValidEndpoint = false;
    QStringList provides;
    int port = 0;
    std::optional<int> baudRate;
    QString hostKind;
    std::optional<bool> connectionChanged;
};

struct InstrumentsLinkStatusEvent {
    QString transport;
    QString status;
    QString previousStatus;
    int port = 0;
    QString hostKind;
};

struct InstrumentsCountsEvent {
    int sourceCount = 0;
    int connectableCount = 0;  // for trackInstrumentsEnabled
    int failedCount = 0;       // for trackInstrumentsRetry
    qint64 delayMs = 0;        // for trackInstrumentsRetry
};

// The process's entry point for usage and error telemetry. Every call returns at once and never
// fails towards its caller. Before init, spans record nothing.
class TelemetryService {
public:
    TelemetryService() = delete;

    static QCoro::Task<void> init(TelemetryConfig config);
    static const Tracer &tracer();
    static void setGlobalAttribute(const SpanAttribute &attribute);
    static QString hostKind(const QString &host);

    static void trackException(const QString &type, const QString &message, const std::optional<QString> &stackTrace,
                               const QString &source);
    static void trackException(const std::exception &error, const std::optional<QString> &stackTrace,
                               const QString &source);
    static void trackException(std::exception_ptr error, const QString &source);

    // False (and a log line) when the point's position has fewer than two values.
    static bool trackAnnotationSaved(const TelemetryPoint &point);
    static bool trackNavigateTapped(const TelemetryPoint &point);
    static void trackFishCardOpened(const QString &speciesId);
    static void trackFaqItemOpened(const QString &faqId);
    static void trackLayerSelected(const QString &dataType, const QString &source);
    static void trackReviewPrompted(const QString &source, double probability);
    static void trackInstrumentsEnabled(const InstrumentsCountsEvent &e);
    static void trackInstrumentsRetry(const InstrumentsCountsEvent &e);
    static void trackInstrumentsConnect(const InstrumentsConnectEvent &e);
    static void trackInstrumentsScan(const InstrumentsScanEvent &e);
    static void trackInstrumentsSource(const InstrumentsSourceEvent &e);
    static void trackInstrumentsLinkStatus(const InstrumentsLinkStatusEvent &e);

    // Writes every span not yet exported to the offline queue, to be sent at the next start.
    // The terminate handler calls it after recording the error that ends the process.
    static void queuePendingSpans();

    // Removes the query part of every URL in text: queries can carry tokens.
    static QString stripUrlQueries(const QString &text);

    // For tests: forget the provider, the global attributes and the suppression windows.
    static void resetForTesting();
};

// Runs a task that nobody awaits; an exception escaping it is reported as "platform".
void startDetached(QCoro::Task<void> task);

}  // namespace qf
