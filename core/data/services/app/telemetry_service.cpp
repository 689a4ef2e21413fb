// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/telemetry_service.h"

#include "core/data/services/app/telemetry_export.h"
#include "core/utils/clock.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace qf {

namespace {

// Turns app events, errors and instrument activity into spans that start and end within one call,
// and sets up the pipeline that exports them. init registers one provider whose processors first
// copy the global attributes onto a span and then either buffer it for export or discard it. The
// event functions build an attribute list and pass it to recordSimple, which ends the span into
// those processors. They share one process-wide state: the attributes, the times used to suppress
// repeats, the clock, the client and a pointer to the batch processor. Until a provider is
// registered, spans record nothing, though global attributes can already be set.
constexpr char kTracerName[] = "quillfin-helmdeck";

// Usable before init: attributes can be set and repeats timed while the pointers are still null,
// so code that reads clock, client or batch has to allow for null.
struct State {
    QList<SpanAttribute> globalAttributes;
    // Maps type and message to the monotonic time in ms at which that error was last let through;
    // suppressed reads and updates it.
    QHash<QString, qint64> recentExceptions;
    QHash<QString, qint64> recentLinkStatus;
    Clock *clock = nullptr;
    std::unique_ptr<OfflineHttpClient> client;
    BatchSpanProcessor *batch = nullptr;  // owned by the registered provider
};

State &state()
{
    static State s;
    return s;
}

// Falls back to the system clock before init and after resetForTesting. The time is monotonic, so
// a change of the wall clock neither stretches nor cuts short a suppression window.
qint64 nowMs()
{
    Clock *c = state().clock;
    return c ? c->monotonicMs() : Clock::system().monotonicMs();
}

// Copies the installation's attributes onto every span at its start.
class GlobalAttributesSpanProcessor final : public SpanProcessor {
public:
    // Runs before the caller gets the span, so an attribute the caller later sets under the same
    // name wins over the global one. A global attribute changed after this point does not reach
    // the span.
    void onStart(SpanData &span) override
    {
        for (const auto &a : std::as_const(state().globalAttributes)) {
            bool replaced = false;
            for (auto &existing : span.attributes) {
                if (existing.name == a.name) {
                    existing.value = a.value;
                    replaced = true;
                }
            }
            if (!replaced)
                span.attributes.append(a);
        }
    }
    void onEnd(const SpanData &) override {}
};

// Stands in for the exporter when no credential is configured: the collector would refuse it all.
class DiscardingSpanProcessor final : public SpanProcessor {
public:
    void onStart(SpanData &) override {}
    void onEnd(const SpanData &) override {}
};

// Returns true when key was let through less than windowMs ago. A suppressed call leaves the
// stored time alone, so a steady repeat is still reported once per window: with 10000 ms, a key
// let through at 0 is held back at 9000 and let through again at 10000.
bool suppressed(QHash<QString, qint64> &recent, const QString &key, qint64 windowMs)
{
    const qint64 now = nowMs();
    const auto it = recent.constFind(key);
    if (it != recent.constEnd() && now - *it < windowMs)
        return true;
    recent.insert(key, now);
    return false;
}

QString clip(const QString &s) { return s.size() > 512 ? s.left(512) : s; }

// The link's port, baud rate and host kind, each only when it says something.
void appendEndpoint(QList<SpanAttribute> &a, int port, std::optional<int> baudRate, const QString &hostKind)
{
    if (port > 0)
        a.append({QStringLiteral("instruments.port"), std::int64_t(port)});
    if (baudRate && *baudRate > 0)
        a.append({QStringLiteral("instruments.baud_rate"), std::int64_t(*baudRate)});
    if (!hostKind.isEmpty())
        a.append({QStringLiteral("instruments.host_kind"), hostKind});
}

QString demangled(const std::type_info &t)
{
    // The demangler returns a buffer from malloc, hence std::free as the deleter. Status 0 means
    // success, so "St13runtime_error" becomes "std::runtime_error"; on failure the raw name is
    // used.
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : t.name());
}

// Records an event that has no duration of its own. Attributes and status have to be set before
// end(), because an ended span ignores both. Without a status the span stays unset.
void recordSimple(const QString &name, const QList<SpanAttribute> &attrs,
                  std::optional<std::pair<SpanStatusCode, QString>> status = std::nullopt)
{
    Span span = TelemetryService::tracer().startSpan(name);
    for (const auto &a : attrs)
        span.setAttribute(a.name, a.value);
    if (status)
        span.setStatus(status->first, status->second);
    span.end();
}

// Refuses a position with fewer than two values, since both indexes are read below. GeoJSON order
// puts longitude first, so [24.9, 60.1] gives lat 60.1 and lng 24.9.
bool recordPoint(const QString &name, const TelemetryPoint &p)
{
    if (p.position.size() < 2) {
        qDebug().noquote() << "telemetry:" << name << "of point" << p.id << "has no position; not recorded";
        return false;
    }
    recordSimple(name, {{QStringLiteral("lat"), p.position[1]},
                        {QStringLiteral("lng"), p.position[0]},
                        {QStringLiteral("annotation_id"), p.id},
                        {QStringLiteral("annotation_title"), p.title}});
    return true;
}

}  // namespace

// Contains no co_await, and a QCoro task starts running when called, so the provider is registered
// by the time the call returns. The clock is stored first because the client, exporter and batch
// processor below take it from the state.
QCoro::Task<void> TelemetryService::init(TelemetryConfig config)
{
    State &s = state();
    s.clock = config.clock ? config.clock : &Clock::system();
#ifdef Q_OS_MACOS
    const QString osName = QStringLiteral("macos");
#else
    const QString osName = QStringLiteral("linux");
#endif
    setGlobalAttribute({QStringLiteral("locale"), config.locale});
    setGlobalAttribute({QStringLiteral("os.name"), osName});
    setGlobalAttribute({QStringLiteral("os.version"), config.osVersion});
    setGlobalAttribute({QStringLiteral("device.form"), QStringLiteral("desktop")});
    // Both the function and its result are optional; if either is missing, the spans carry no
    // version attributes.
    if (config.versionInfo) {
        if (const auto v = config.versionInfo()) {
            setGlobalAttribute({QStringLiteral("app.version"), v->first});
            setGlobalAttribute({QStringLiteral("app.build"), v->second});
        }
    }

    std::vector<std::unique_ptr<SpanProcessor>> processors;
    // Comes first because processors run in list order: those after it see a span that already has
    // the global attributes.
    processors.push_back(std::make_unique<GlobalAttributesSpanProcessor>());
    // A missing store or an invalid endpoint leads to discarding as well, not just an empty
    // credential. No client is created on this path and batch is not set.
    if (config.credential.isEmpty() || !config.store || !config.endpoint.isValid()) {
        qDebug().noquote() << "telemetry: no collector credential configured; spans are not exported";
        processors.push_back(std::make_unique<DiscardingSpanProcessor>());
    } else {
        s.client = std::make_unique<OfflineHttpClient>(*config.store, *s.clock, config.endpoint, config.credential,
                                                       config.networkClock);
        auto exporter = std::make_unique<OtlpTraceExporter>(*s.client, *s.clock, QString::fromLatin1(kTracerName));
        auto batch = std::make_unique<BatchSpanProcessor>(std::move(exporter), *s.clock);
        // Taken before the move below, which hands ownership to the provider. queuePendingSpans
        // needs this pointer to reach the buffer.
        s.batch = batch.get();
        processors.push_back(std::move(batch));
    }
    if (!Tracer::registerGlobalProvider(std::make_shared<TracerProvider>(std::move(processors)))) {
        qDebug().noquote() << "telemetry: a tracer provider is already registered";
        // The refused provider is destroyed together with its processors, so the pointer to its
        // batch processor would dangle.
        s.batch = nullptr;
    }

    // Errors nothing caught end the process through terminate: report them first, into the
    // offline queue as the batch timer will not fire again, then let the default handling run.
    static std::terminate_handler previous = std::set_terminate([] {
        // The error has to be recorded before the spans are queued: its span ends into the batch
        // buffer, which the next call empties. Because previous is a static, the handler is
        // installed once; installing it again on a second init would make previous this same
        // handler and the call below would recurse.
        if (auto e = std::current_exception())
            TelemetryService::trackException(e, QStringLiteral("platform"));
        TelemetryService::queuePendingSpans();
        if (previous)
            previous();
        // A terminate handler must not return, so this covers a missing previous handler or one
        // that comes back.
        std::abort();
    });
    co_return;
}

// Does nothing when no batch processor is registered. It runs inside the terminate handler, where
// an escaping exception would call terminate again.
void TelemetryService::queuePendingSpans()
{
    try {
        if (BatchSpanProcessor *batch = state().batch)
            batch->queueBufferedForLater();
    } catch (...) {
        // Ending anyway; nothing more can be done for these spans.
    }
}

// The tracer looks up the global provider at each start, so a reference obtained before init
// begins to record once init has registered one.
const Tracer &TelemetryService::tracer()
{
    static const Tracer t{QString::fromLatin1(kTracerName)};
    return t;
}

// Keeps one entry per name, replacing the value in place. Spans already started keep the old
// value.
void TelemetryService::setGlobalAttribute(const SpanAttribute &attribute)
{
    auto &attrs = state().globalAttributes;
    for (auto &a : attrs) {
        if (a.name == attribute.name) {
            a.value = attribute.value;
            return;
        }
    }
    attrs.append(attribute);
}

// Classifies by text alone, without a name lookup. Case and surrounding blanks are ignored, so "
// LocalHost " gives "loopback". Anything that is not four dot-separated integers is a "hostname",
// for example "gps.local" with its two parts.
QString TelemetryService::hostKind(const QString &host)
{
    const QString h = host.trimmed().toLower();
    if (h.isEmpty())
        return QStringLiteral("none");
    if (h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1") || h == QLatin1String("::1"))
        return QStringLiteral("loopback");
    const QStringList parts = h.split(u'.');
    if (parts.size() != 4)
        return QStringLiteral("hostname");
    int n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = parts[i].toInt(&ok);
        if (!ok)
            return QStringLiteral("hostname");
    }
    if (n[0] == 10 || (n[0] == 192 && n[1] == 168) || (n[0] == 172 && n[1] >= 16 && n[1] <= 31))
        return QStringLiteral("private");
    return QStringLiteral("public");
}

QString TelemetryService::stripUrlQueries(const QString &text)
{
    static const QRegularExpression url(QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.-]*://[^\s?#"'<>]*)\?[^\s#"'<>]*)"));
    QString out = text;
    out.replace(url, QStringLiteral("\\1"));
    return out;
}

// Stripping comes before the suppression check, so messages that differ only in a URL's query
// share one key and count as the same error. Source and stack trace are not part of the key: the
// same type and message from another source is also held back for 10 s.
void TelemetryService::trackException(const QString &type, const QString &message,
                                      const std::optional<QString> &stackTrace, const QString &source)
{
    try {
        const QString safeMessage = stripUrlQueries(message);
        if (suppressed(state().recentExceptions, type + QLatin1Char(':') + safeMessage, 10000))
            return;
        Span span = tracer().startSpan(QStringLiteral("app_exception"));
        span.setAttribute(QStringLiteral("exception.type"), type);
        span.setAttribute(QStringLiteral("exception.message"), safeMessage);
        span.setAttribute(QStringLiteral("exception.source"), source);
        // Queries are removed first, so the 4096-character limit applies to the text that is
        // actually sent.
        if (stackTrace)
            span.setAttribute(QStringLiteral("exception.stacktrace"), stripUrlQueries(*stackTrace).left(4096));
        span.end();
    } catch (...) {
        // Reporting an error must never fail.
    }
}

void TelemetryService::trackException(const std::exception &error, const std::optional<QString> &stackTrace,
                                      const QString &source)
{
    // typeid on a reference to a polymorphic type yields the dynamic type, so a std::runtime_error
    // caught as std::exception is still reported as std::runtime_error.
    trackException(demangled(typeid(error)), QString::fromUtf8(error.what()), stackTrace, source);
}

// Rethrowing is the way to look inside an exception_ptr. A null pointer throws nothing and so
// records nothing; a thrown value not derived from std::exception is reported under the type
// "unknown".
void TelemetryService::trackException(std::exception_ptr error, const QString &source)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        trackException(e, std::nullopt, source);
    } catch (...) {
        trackException(QStringLiteral("unknown"), QStringLiteral("non-standard exception"), std::nullopt, source);
    }
}

bool TelemetryService::trackAnnotationSaved(const TelemetryPoint &point)
{
    return recordPoint(QStringLiteral("annotation_saved"), point);
}

bool TelemetryService::trackNavigateTapped(const TelemetryPoint &point)
{
    return recordPoint(QStringLiteral("navigate_tapped"), point);
}

void TelemetryService::trackFishCardOpened(const QString &speciesId)
{
    recordSimple(QStringLiteral("fish_card_opened"), {{QStringLiteral("fish_id"), speciesId}});
}

void TelemetryService::trackFaqItemOpened(const QString &faqId)
{
    recordSimple(QStringLiteral("faq_item_opened"), {{QStringLiteral("faq_id"), faqId}});
}

void TelemetryService::trackLayerSelected(const QString &dataType, const QString &source)
{
    recordSimple(QStringLiteral("layer selected"),
                 {{QStringLiteral("data_type"), dataType}, {QStringLiteral("instrument"), source}});
}

void TelemetryService::trackReviewPrompted(const QString &source, double probability)
{
    recordSimple(QStringLiteral("review_prompted"),
                 {{QStringLiteral("review.source"), source}, {QStringLiteral("review.probability"), probability}},
                 std::pair{SpanStatusCode::ok, QString()});
}

void TelemetryService::trackInstrumentsEnabled(const InstrumentsCountsEvent &e)
{
    recordSimple(QStringLiteral("instruments.enabled"),
                 {{QStringLiteral("instruments.enabled"), true},
                  {QStringLiteral("instruments.source_count"), std::int64_t(e.sourceCount)},
                  {QStringLiteral("instruments.connectable_count"), std::int64_t(e.connectableCount)}},
                 std::pair{SpanStatusCode::ok, QString()});
}

void TelemetryService::trackInstrumentsRetry(const InstrumentsCountsEvent &e)
{
    recordSimple(QStringLiteral("instruments.retry"),
                 {{QStringLiteral("instruments.source_count"), std::int64_t(e.sourceCount)},
                  {QStringLiteral("instruments.failed_count"), std::int64_t(e.failedCount)},
                  {QStringLiteral("instruments.delay_ms"), std::int64_t(e.delayMs)}},
                 std::pair{SpanStatusCode::ok, QString()});
}

void TelemetryService::trackInstrumentsConnect(const InstrumentsConnectEvent &e)
{
    QList<SpanAttribute> a = {{QStringLiteral("instruments.transport"), e.transport},
                              {QStringLiteral("instruments.outcome"), e.outcome},
                              {QStringLiteral("instruments.duration_ms"), std::int64_t(e.durationMs)}};
    appendEndpoint(a, e.port, e.baudRate, e.hostKind);
    const bool hasError = e.error && !e.error->isEmpty();
    if (hasError)
        a.append({QStringLiteral("instruments.error"), clip(*e.error)});
    // The outcome alone decides the status; error text with another outcome is kept as an
    // attribute but leaves the status ok. A failure without text uses the outcome as description,
    // such as "invalid_endpoint".
    const bool failed = e.outcome == QLatin1String("error") || e.outcome == QLatin1String("invalid_endpoint");
    recordSimple(QStringLiteral("instruments.connect"), a,
                 failed ? std::pair{SpanStatusCode::error, hasError ? *e.error : e.outcome}
                        : std::pair{SpanStatusCode::ok, QString()});
}

void TelemetryService::trackInstrumentsScan(const InstrumentsScanEvent &e)
{
    QList<SpanAttribute> a = {{QStringLiteral("instruments.outcome"), e.outcome},
                              {QStringLiteral("instruments.found_count"), std::int64_t(e.foundCount)},
                              {QStringLiteral("instruments.added_count"), std::int64_t(e.addedCount)},
                              {QStringLiteral("instruments.duration_ms"), std::int64_t(e.durationMs)}};
    const bool hasError = e.error && !e.error->isEmpty();
    if (hasError)
        a.append({QStringLiteral("instruments.error"), clip(*e.error)});
    // Unlike in trackInstrumentsConnect, error text makes the status an error whatever the outcome
    // is. The outcome "error" without text gets the plain description "error".
    std::pair<SpanStatusCode, QString> status{SpanStatusCode::ok, QString()};
    if (hasError)
        status = {SpanStatusCode::error, *e.error};
    else if (e.outcome == QLatin1String("error"))
        status = {SpanStatusCode::error, QStringLiteral("error")};
    recordSimple(QStringLiteral("instruments.scan"), a, status);
}

void TelemetryService::trackInstrumentsSource(const InstrumentsSourceEvent &e)
{
    QList<SpanAttribute> a = {{QStringLiteral("instruments.action"), e.action},
                              {QStringLiteral("instruments.transport"), e.transport},
                              {QStringLiteral("instruments.source_enabled"), e.sourceEnabled},
                              {QStringLiteral("instruments.has_valid_endpoint"), e.hasValidEndpoint},
                              {QStringLiteral("instruments.provides"), e.provides.join(QLatin1Char(','))}};
    // Left out when unset, so that "not known" stays distinct from false.
    if (e.connectionChanged)
        a.append({QStringLiteral("instruments.connection_changed"), *e.connectionChanged});
    appendEndpoint(a, e.port, e.baudRate, e.hostKind);
    recordSimple(QStringLiteral("instruments.source"), a, std::pair{SpanStatusCode::ok, QString()});
}

void TelemetryService::trackInstrumentsLinkStatus(const InstrumentsLinkStatusEvent &e)
{
    // Returns before the suppression check, so a connecting state neither records a span nor
    // starts a window.
    if (e.status == QLatin1String("connecting"))
        return;
    // Port and host kind are not in the key: two links with the same transport making the same
    // change within 2 s yield one span. Including the previous status keeps connected-to-error
    // apart from connecting-to-error.
    const QString key = e.transport % QLatin1Char(':') % e.status % QLatin1Char(':') % e.previousStatus;
    if (suppressed(state().recentLinkStatus, key, 2000))
        return;
    QList<SpanAttribute> a = {{QStringLiteral("instruments.transport"), e.transport},
                              {QStringLiteral("instruments.status"), e.status},
                              {QStringLiteral("instruments.previous_status"), e.previousStatus}};
    if (e.port > 0)
        a.append({QStringLiteral("instruments.port"), std::int64_t(e.port)});
    if (!e.hostKind.isEmpty())
        a.append({QStringLiteral("instruments.host_kind"), e.hostKind});
    recordSimple(QStringLiteral("instruments.link_status"), a,
                 e.status == QLatin1String("error") ? std::pair{SpanStatusCode::error, QStringLiteral("error")}
                                                    : std::pair{SpanStatusCode::ok, QString()});
}

// The provider is dropped before the client because its batch processor owns an exporter that
// holds a reference to that client.
void TelemetryService::resetForTesting()
{
    Tracer::resetGlobalProviderForTesting();
    State &s = state();
    s.batch = nullptr;
    s.globalAttributes.clear();
    s.recentExceptions.clear();
    s.recentLinkStatus.clear();
    if (s.client)
        s.client->close();
    s.client.reset();
    s.clock = nullptr;
}

void startDetached(QCoro::Task<void> task)
{
    // The task is a parameter, not a capture: a parameter is moved into the coroutine frame and
    // lives across suspensions, while a capture would die with the temporary lambda. The catch is
    // needed because nobody awaits the outer task to see its exception.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            TelemetryService::trackException(std::current_exception(), QStringLiteral("platform"));
        }
    }(std::move(task));
}

}  // namespace qf
