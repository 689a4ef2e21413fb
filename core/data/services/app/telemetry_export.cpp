// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/telemetry_export.h"

#include "core/data/services/app/otlp_trace.pb.h"
#include "core/utils/clock.h"
#include "core/utils/key_value_store.h"
#include "core/utils/ordered_json.h"

#include <QDebug>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace qf {

namespace {

QCoro::Task<void> sleepOn(Clock &clock, qint64 ms)
{
    auto t = clock.createTimer();
    t->setSingleShot(true);
    t->start(ms);
    co_await qCoro(t.get(), &ClockTimer::timeout);
}

}  // namespace

OfflineHttpClient::OfflineHttpClient(KeyValueStore &store, Clock &clock, QUrl endpoint, QByteArray credential,
                                     Clock *exchangeClock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock), m_exchangeClock(exchangeClock ? *exchangeClock : clock),
      m_endpoint(std::move(endpoint)), m_credential(std::move(credential))
{
    m_periodic = m_clock.createTimer();
    connect(m_periodic.get(), &ClockTimer::timeout, this, [this] { flush(); });
    m_periodic->start(kFlushIntervalMs);
    m_first = m_clock.createTimer();
    m_first->setSingleShot(true);
    connect(m_first.get(), &ClockTimer::timeout, this, [this] { flush(); });
    m_first->start(kFirstFlushMs);
}

OfflineHttpClient::~OfflineHttpClient() = default;

QNetworkRequest OfflineHttpClient::exportRequest() const
{
    QNetworkRequest req(m_endpoint);
    req.setRawHeader("Content-Type", "application/x-protobuf");
    req.setRawHeader("Authorization", "Basic " + m_credential);
    return req;
}

QCoro::Task<HttpResult> OfflineHttpClient::send(QByteArray body)
{
    QPointer<OfflineHttpClient> self(this);
    HttpResult r;
    if (m_closed) {
        r.error = QStringLiteral("client closed");
    } else {
        r = co_await httpExchange(m_nam, exportRequest(), "POST", body, m_exchangeClock, kSendTimeoutMs);
    }
    if (!self)
        co_return r;
    if (r.status == 200) {
        qDebug().noquote() << "OTel Export Success: 200 OK";
        co_return r;
    }
    if (!r.isTransportFailure()) {
        qDebug().noquote() << "OTel Export Failed: " % QString::number(r.status) % QLatin1Char(' ') % r.reason;
        qDebug().noquote() << "OTel Response: " % QString::fromUtf8(r.body);
        co_return r;
    }
    qDebug().noquote() << "OTel Export Exception: " % r.error;
    queueForLater(body);
    HttpResult delivered;
    delivered.status = 200;
    co_return delivered;
}

void OfflineHttpClient::queueForLater(const QByteArray &body)
{
    QStringList queue = m_store.getStringList(QString::fromLatin1(kOfflineTelemetryKey)).value_or(QStringList());
    queue.append(OrderedJson::object({{"uri", m_endpoint.toString()}, {"body", QString::fromLatin1(body.toBase64())}})
                     .toJsonString());
    while (queue.size() > kMaxQueued)
        queue.removeFirst();
    m_store.setStringList(QString::fromLatin1(kOfflineTelemetryKey), queue);
}

QCoro::Task<void> OfflineHttpClient::flush()
{
    if (m_flushing || m_closed)
        co_return;
    m_flushing = true;
    QPointer<OfflineHttpClient> self(this);
    const QString key = QString::fromLatin1(kOfflineTelemetryKey);
    const QStringList snapshot = m_store.getStringList(key).value_or(QStringList());
    QStringList done;  // delivered or refused for good
    for (const QString &entry : snapshot) {
        const auto json = OrderedJson::parse(entry.toUtf8());
        if (!json || !(*json)[u"body"].isString())
            continue;  // unreadable entries stay
        // The stored "uri" is not trusted: a queued payload only ever goes to our collector.
        const QByteArray body = QByteArray::fromBase64((*json)[u"body"].toString().toLatin1());
        const HttpResult r = co_await httpExchange(m_nam, exportRequest(), "POST", body, m_exchangeClock, kSendTimeoutMs);
        if (!self)
            co_return;
        const bool refusedForGood = r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 429;
        if (r.status == 200 || refusedForGood) {
            if (refusedForGood)
                qDebug().noquote() << "OTel queued export refused with" << r.status << "- dropped";
            done.append(entry);
        }
        if (m_closed)
            break;
    }
    if (!done.isEmpty()) {
        // Entries appended while this flush ran stay: remove exactly what was handled.
        QStringList now = m_store.getStringList(key).value_or(QStringList());
        for (const QString &d : std::as_const(done))
            now.removeOne(d);
        m_store.setStringList(key, now);
    }
    m_flushing = false;
}

void OfflineHttpClient::close()
{
    m_closed = true;
    m_periodic->stop();
}

QByteArray encodeTraceExport(const std::vector<SpanData> &spans, const QString &scopeName)
{
    otlp::ExportTraceServiceRequest req;
    auto *rs = req.add_resource_spans();
    rs->mutable_resource();
    auto *ss = rs->add_scope_spans();
    ss->mutable_scope()->set_name(scopeName.toStdString());
    for (const auto &s : spans) {
        auto *p = ss->add_spans();
        p->set_trace_id(s.traceId.constData(), static_cast<size_t>(s.traceId.size()));
        p->set_span_id(s.spanId.constData(), static_cast<size_t>(s.spanId.size()));
        p->set_name(s.name.toStdString());
        p->set_kind(otlp::Span::SPAN_KIND_INTERNAL);
        p->set_start_time_unix_nano(s.startNs);
        p->set_end_time_unix_nano(s.endNs);
        for (const auto &a : s.attributes) {
            auto *kv = p->add_attributes();
            kv->set_key(a.name.toStdString());
            auto *v = kv->mutable_value();
            std::visit(
                [v](const auto &x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, QString>)
                        v->set_string_value(x.toStdString());
                    else if constexpr (std::is_same_v<T, bool>)
                        v->set_bool_value(x);
                    else if constexpr (std::is_same_v<T, std::int64_t>)
                        v->set_int_value(x);
                    else
                        v->set_double_value(x);
                },
                a.value);
        }
        if (s.status != SpanStatusCode::unset) {
            auto *st = p->mutable_status();
            st->set_code(s.status == SpanStatusCode::ok ? otlp::Status::STATUS_CODE_OK : otlp::Status::STATUS_CODE_ERROR);
            st->set_message(s.statusDescription.toStdString());
        }
    }
    const std::string out = req.SerializeAsString();
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

OtlpTraceExporter::OtlpTraceExporter(OfflineHttpClient &client, Clock &clock, QString scopeName)
    : m_client(client), m_clock(clock), m_scopeName(std::move(scopeName))
{
}

QCoro::Task<bool> OtlpTraceExporter::exportSpans(std::vector<SpanData> spans)
{
    const QByteArray body = encodeTraceExport(spans, m_scopeName);
    qint64 pause = 1000;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The exporter gives up after 10 s; the client's own send goes on and queues on failure.
        auto latch = std::make_shared<detail::Latch>();
        auto sender = [](OfflineHttpClient *c, QByteArray b, std::shared_ptr<detail::Latch> l) -> QCoro::Task<void> {
            const HttpResult r = co_await c->send(b);
            l->status = r.status;
            l->done = true;
            Q_EMIT l->fired();
        };
        sender(&m_client, body, latch);
        if (!latch->done) {
            auto limit = m_clock.createTimer();
            limit->setSingleShot(true);
            QObject::connect(limit.get(), &ClockTimer::timeout, latch.get(), [l = latch.get()] { Q_EMIT l->fired(); });
            limit->start(10000);
            co_await qCoro(latch.get(), &detail::Latch::fired);
        }
        if (!latch->done)
            co_return false;
        const int st = latch->status;
        if (st >= 200 && st < 300)
            co_return true;
        if (st != 429 && st != 502 && st != 503 && st != 504)
            co_return false;
        if (attempt < 3) {
            co_await sleepOn(m_clock, pause);
            pause *= 2;
        }
    }
    co_return false;
}

void OtlpTraceExporter::queueForLater(const std::vector<SpanData> &spans)
{
    m_client.queueForLater(encodeTraceExport(spans, m_scopeName));
}

BatchSpanProcessor::BatchSpanProcessor(std::unique_ptr<OtlpTraceExporter> exporter, Clock &clock)
    : m_exporter(std::move(exporter)), m_timer(clock.createTimer())
{
    connect(m_timer.get(), &ClockTimer::timeout, this, [this] { exportBatch(); });
    m_timer->start(1000);
}

BatchSpanProcessor::~BatchSpanProcessor() = default;

void BatchSpanProcessor::onEnd(const SpanData &span)
{
    if (static_cast<int>(m_buffer.size()) >= kMaxBuffer) {
        ++m_dropped;
        return;
    }
    m_buffer.push_back(span);
}

void BatchSpanProcessor::queueBufferedForLater()
{
    while (!m_buffer.empty()) {
        std::vector<SpanData> batch;
        while (!m_buffer.empty() && static_cast<int>(batch.size()) < kMaxBatch) {
            batch.push_back(std::move(m_buffer.front()));
            m_buffer.pop_front();
        }
        m_exporter->queueForLater(batch);
    }
}

QCoro::Task<void> BatchSpanProcessor::exportBatch()
{
    if (m_exporting || m_buffer.empty())
        co_return;
    m_exporting = true;
    QPointer<BatchSpanProcessor> self(this);
    std::vector<SpanData> batch;
    while (!m_buffer.empty() && static_cast<int>(batch.size()) < kMaxBatch) {
        batch.push_back(std::move(m_buffer.front()));
        m_buffer.pop_front();
    }
    co_await m_exporter->exportSpans(std::move(batch));
    if (self)
        m_exporting = false;
}

}  // namespace qf
