// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/tracing.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace qf {

// Creates spans, times them and passes them through the processors of one global provider. A
// Tracer fetches that provider under a mutex at each start and returns a non-recording Span if
// there is none. onStart may change the data before the Span takes it over; end() sends the data
// back through the provider to onEnd.
SpanProcessor::~SpanProcessor() = default;

namespace {

std::mutex g_providerMutex;
std::shared_ptr<TracerProvider> g_provider;

QByteArray randomId(int bytes)
{
    QByteArray id(bytes, Qt::Uninitialized);
    // OpenTelemetry treats an all-zero id as invalid, so such a draw is repeated. The fill counts
    // 32-bit words (16 bytes are 4), so bytes must be a multiple of 4.
    do {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(id.data()), bytes / 4);
    } while (id.count('\0') == bytes);
    return id;
}

std::uint64_t nowNs()
{
    return static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 1000000ULL;
}

}  // namespace

Span::Span(std::shared_ptr<TracerProvider> provider, SpanData data)
    : m_provider(std::move(provider)), m_data(std::move(data))
{
}

// Does not end the span: one dropped without end() never reaches onEnd.
Span::~Span() = default;

void Span::setAttribute(const QString &name, SpanAttribute::Value value)
{
    if (!isRecording())
        return;
    for (auto &a : m_data.attributes) {
        if (a.name == name) {
            a.value = std::move(value);
            return;
        }
    }
    m_data.attributes.append({name, std::move(value)});
}

void Span::setStatus(SpanStatusCode code, const QString &description)
{
    if (!isRecording())
        return;
    m_data.status = code;
    m_data.statusDescription = code == SpanStatusCode::error ? description : QString();
}

void Span::end()
{
    if (!isRecording())
        return;
    m_ended = true;
    // The wall clock can be set back while a span runs; the end is then raised to the start.
    m_data.endNs = std::max(nowNs(), m_data.startNs);
    m_provider->spanEnded(m_data);
}

TracerProvider::TracerProvider(std::vector<std::unique_ptr<SpanProcessor>> processors)
    : m_processors(std::move(processors))
{
}

Span TracerProvider::startSpan(const QString &name)
{
    SpanData d;
    d.traceId = randomId(16);
    d.spanId = randomId(8);
    d.name = name;
    d.startNs = nowNs();
    for (auto &p : m_processors)
        p->onStart(d);
    // The span shares ownership, so its provider outlives being unregistered.
    return Span(shared_from_this(), std::move(d));
}

void TracerProvider::spanEnded(const SpanData &span)
{
    for (auto &p : m_processors)
        p->onEnd(span);
}

Span Tracer::startSpan(const QString &spanName) const
{
    auto provider = globalProvider();
    if (!provider)
        return Span();
    return provider->startSpan(spanName);
}

bool Tracer::registerGlobalProvider(std::shared_ptr<TracerProvider> provider)
{
    std::lock_guard lock(g_providerMutex);
    if (g_provider)
        return false;
    g_provider = std::move(provider);
    return true;
}

std::shared_ptr<TracerProvider> Tracer::globalProvider()
{
    std::lock_guard lock(g_providerMutex);
    return g_provider;
}

void Tracer::resetGlobalProviderForTesting()
{
    std::lock_guard lock(g_providerMutex);
    g_provider.reset();
}

}  // namespace qf
