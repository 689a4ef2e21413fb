// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace qf {

// One span attribute. The value keeps its type in the export.
struct SpanAttribute {
    using Value = std::variant<QString, bool, std::int64_t, double>;
    QString name;
    Value value;
    friend bool operator==(const SpanAttribute &, const SpanAttribute &) = default;
};

enum class SpanStatusCode { unset, ok, error };

// A finished span as the exporter sees it. Times in nanoseconds since the epoch.
struct SpanData {
    QByteArray traceId;  // 16 bytes
    QByteArray spanId;   // 8 bytes
    QString name;
    std::uint64_t startNs = 0;
    std::uint64_t endNs = 0;
    QList<SpanAttribute> attributes;  // set order; a later one of the same name replaces in place
    SpanStatusCode status = SpanStatusCode::unset;
    QString statusDescription;
};

class SpanProcessor {
public:
    virtual ~SpanProcessor();
    virtual void onStart(SpanData &span) = 0;
    virtual void onEnd(const SpanData &span) = 0;
};

class TracerProvider;

// A span being recorded. Ending it hands it to the provider's processors; a span of the no-op
// provider records nothing.
class Span {
public:
    Span() = default;
    Span(std::shared_ptr<TracerProvider> provider, SpanData data);
    Span(Span &&) = default;
    Span &operator=(Span &&) = default;
    ~Span();

    void setAttribute(const QString &name, SpanAttribute::Value value);
    void setStatus(SpanStatusCode code, const QString &description = {});
    void end();
    bool isRecording() const { return m_provider && !m_ended; }
    const SpanData &data() const { return m_data; }

private:
    std::shared_ptr<TracerProvider> m_provider;
    SpanData m_data;
    bool m_ended = false;
};

// Samples every span; the resource carries no attributes.
class TracerProvider : public std::enable_shared_from_this<TracerProvider> {
public:
    explicit TracerProvider(std::vector<std::unique_ptr<SpanProcessor>> processors);
    Span startSpan(const QString &name);
    void spanEnded(const SpanData &span);

private:
    std::vector<std::unique_ptr<SpanProcessor>> m_processors;
};

// What callers start spans on. Before a provider is registered it records nothing.
class Tracer {
public:
    explicit Tracer(QString name) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }
    Span startSpan(const QString &spanName) const;

    // Registers the process's provider; a second registration fails and returns false.
    static bool registerGlobalProvider(std::shared_ptr<TracerProvider> provider);
    static std::shared_ptr<TracerProvider> globalProvider();
    // For tests: forget the registered provider.
    static void resetGlobalProviderForTesting();

private:
    QString m_name;
};

}  // namespace qf
