// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/app/tracing.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace qf::test {

// Registers a provider that keeps every ended span, for the life of the recorder.
class SpanRecorder {
public:
    // The reset comes first so that registration starts from a known state. The processor shares
    // ownership of the list, so a provider still held elsewhere can end spans after the recorder
    // is gone.
    SpanRecorder()
    {
        TelemetryService::resetForTesting();
        std::vector<std::unique_ptr<SpanProcessor>> processors;
        processors.push_back(std::make_unique<Processor>(m_spans));
        Tracer::registerGlobalProvider(std::make_shared<TracerProvider>(std::move(processors)));
    }
    // The provider is registered globally, so only one recorder should be in use at a time.
    ~SpanRecorder() { TelemetryService::resetForTesting(); }

    // Refers to the live list: a span that ends later, or clear(), can invalidate references into
    // it.
    const std::vector<SpanData> &spans() const { return *m_spans; }
    void clear() { m_spans->clear(); }
    QStringList names() const
    {
        QStringList out;
        for (const SpanData &s : *m_spans)
            out.append(s.name);
        return out;
    }
    // Returns copies, which stay valid after clear().
    std::vector<SpanData> named(const QString &name) const
    {
        std::vector<SpanData> out;
        for (const SpanData &s : *m_spans)
            if (s.name == name)
                out.push_back(s);
        return out;
    }
    // The first attribute of that name wins, and nullopt means that there is none.
    static std::optional<SpanAttribute::Value> attribute(const SpanData &span, const QString &name)
    {
        for (const SpanAttribute &a : span.attributes)
            if (a.name == name)
                return a.value;
        return std::nullopt;
    }

private:
    class Processor final : public SpanProcessor {
    public:
        explicit Processor(std::shared_ptr<std::vector<SpanData>> spans) : m_spans(std::move(spans)) {}
        void onStart(SpanData &) override {}
        // Spans are listed in the order they end, so a child that ends before its parent comes
        // first.
        void onEnd(const SpanData &span) override { m_spans->push_back(span); }

    private:
        std::shared_ptr<std::vector<SpanData>> m_spans;
    };
    std::shared_ptr<std::vector<SpanData>> m_spans = std::make_shared<std::vector<SpanData>>();
};

}  // namespace qf::test
