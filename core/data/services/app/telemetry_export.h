// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/app/tracing.h"
#include "core/utils/http_exchange.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>

namespace qf {

class Clock;
class ClockTimer;
class KeyValueStore;

inline constexpr char kOfflineTelemetryKey[] = "offline_telemetry_payloads";

// Sends trace exports to the collector. An export that fails in transport is queued in the
// key-value store and answered as delivered, so the exporter does not repeat it; a flush every
// 30 s (and one 5 s after start) sends the queue again, always to the configured endpoint.
//
// The queue holds at most kMaxQueued entries (the oldest go first), and an entry the collector
// refuses for good (a 4xx other than 408 and 429) is dropped, so the queue drains.
class OfflineHttpClient final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxQueued = 500;
    static constexpr qint64 kSendTimeoutMs = 15000;
    static constexpr qint64 kFlushIntervalMs = 30000;
    static constexpr qint64 kFirstFlushMs = 5000;

    // clock drives the flush timers; exchangeClock the per-request time-outs (the same clock
    // unless a test moves timers by hand while real requests run).
    OfflineHttpClient(KeyValueStore &store, Clock &clock, QUrl endpoint, QByteArray credential,
                      Clock *exchangeClock = nullptr, QObject *parent = nullptr);
    ~OfflineHttpClient() override;

    QCoro::Task<HttpResult> send(QByteArray body);
    // Appends an export to the queue at once, without trying to send it: for a process that is
    // about to end. Returns once the store has it.
    void queueForLater(const QByteArray &body);
    QCoro::Task<void> flush();
    void close();
    bool isFlushing() const { return m_flushing; }

private:
    QNetworkRequest exportRequest() const;

    KeyValueStore &m_store;
    Clock &m_clock;
    Clock &m_exchangeClock;
    const QUrl m_endpoint;
    const QByteArray m_credential;
    // Declared after the fields above: a send cancelled while the manager is destroyed still
    // reads them on its way out.
    QNetworkAccessManager m_nam;
    std::unique_ptr<ClockTimer> m_periodic;
    std::unique_ptr<ClockTimer> m_first;
    bool m_flushing = false;
    bool m_closed = false;
};

namespace detail {
// Wakes a waiting coroutine once either of two events happened.
class Latch final : public QObject {
    Q_OBJECT
public:
    bool done = false;
    int status = 0;
Q_SIGNALS:
    void fired();
};
}  // namespace detail

// Writes spans as an OTLP ExportTraceServiceRequest in protobuf form.
QByteArray encodeTraceExport(const std::vector<SpanData> &spans, const QString &scopeName);

// Exports batches through the offline client: a 10 s limit per export, and up to three
// attempts with growing pauses for 429, 502, 503 and 504.
class OtlpTraceExporter {
public:
    OtlpTraceExporter(OfflineHttpClient &client, Clock &clock, QString scopeName);
    QCoro::Task<bool> exportSpans(std::vector<SpanData> spans);
    // The spans as one export in the offline queue, sent by a later flush (the next start's).
    void queueForLater(const std::vector<SpanData> &spans);

private:
    OfflineHttpClient &m_client;
    Clock &m_clock;
    QString m_scopeName;
};

// Buffers ended spans (at most 2048; more are dropped) and exports up to 512, oldest first,
// every second.
class BatchSpanProcessor final : public QObject, public SpanProcessor {
    Q_OBJECT
public:
    static constexpr int kMaxBuffer = 2048;
    static constexpr int kMaxBatch = 512;

    BatchSpanProcessor(std::unique_ptr<OtlpTraceExporter> exporter, Clock &clock);
    ~BatchSpanProcessor() override;

    void onStart(SpanData &) override {}
    void onEnd(const SpanData &span) override;
    int buffered() const { return static_cast<int>(m_buffer.size()); }
    int dropped() const { return m_dropped; }
    // Moves every buffered span into the offline queue, in batches of at most kMaxBatch, at
    // once: the process is ending and the next timer tick would never come.
    void queueBufferedForLater();

private:
    QCoro::Task<void> exportBatch();

    std::unique_ptr<OtlpTraceExporter> m_exporter;
    std::unique_ptr<ClockTimer> m_timer;
    std::deque<SpanData> m_buffer;
    bool m_exporting = false;
    int m_dropped = 0;
};

}  // namespace qf
