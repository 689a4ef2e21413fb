// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/nmea_source_config.h"
#include "core/data/services/instruments/nmea_stream_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qf {

// One received line with the id of the source that delivered it.
struct TaggedNmeaLine {
    QString sourceId;
    QString line;

    friend bool operator==(const TaggedNmeaLine &, const TaggedNmeaLine &) = default;
};

// Source id → last known link state, in the order the links were added.
class NmeaStatusMap {
public:
    using Entry = std::pair<QString, NmeaLinkStatus>;

    std::optional<NmeaLinkStatus> value(const QString &sourceId) const;
    bool contains(const QString &sourceId) const { return value(sourceId).has_value(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const QList<Entry> &entries() const { return m_entries; }
    QStringList ids() const;

    // A new id goes at the end; a known one keeps its place.
    void set(const QString &sourceId, NmeaLinkStatus status);
    void remove(const QString &sourceId);
    void clear() { m_entries.clear(); }

    // empty → disconnected; else the best state any entry has: connected, connecting, error.
    NmeaLinkStatus aggregate() const;

    friend bool operator==(const NmeaStatusMap &, const NmeaStatusMap &) = default;

private:
    QList<Entry> m_entries;
};

// Runs the configured instrument sources as one unit: exactly one link per enabled source with a
// valid endpoint, started, reconnected and dropped as the list changes. Every line goes out twice,
// tagged with its source (for the own-ship fusion) and bare (for AIS, whatever kinds the source
// provides). The hub never retries: reconnectFailed, called on the owner's schedule, is the whole
// retry mechanism. Sync runs are queued and run one after another in call order; within a run
// each connect attempt ends before the next source is looked at.
class NmeaInstrumentHub final : public QObject {
    Q_OBJECT
public:
    using LinkFactory = std::function<std::unique_ptr<NmeaStreamService>()>;

    explicit NmeaInstrumentHub(QObject *parent = nullptr);
    // Links come from makeLink (tests hand in links on a fake clock and serial backend).
    explicit NmeaInstrumentHub(LinkFactory makeLink, QObject *parent = nullptr);
    ~NmeaInstrumentHub() override;

    NmeaStatusMap statuses() const { return m_statuses; }
    NmeaLinkStatus status() const { return m_statuses.aggregate(); }

    // Brings the links in line with sources; with onlyFailed, links that are connected or
    // connecting are left alone. Ends when the run has ended. A failure that a link passes up
    // (one that no transport handled) ends the run there and reaches the caller; the next run
    // still runs. Does nothing once disposed.
    QCoro::Task<void> syncSources(QList<NmeaSourceConfig> sources, bool onlyFailed = false);
    QCoro::Task<void> reconnectFailed(QList<NmeaSourceConfig> sources);
    // Removes every link; nothing is published from then on.
    QCoro::Task<void> dispose();

Q_SIGNALS:
    void taggedLines(const qf::TaggedNmeaLine &line);
    void lines(const QString &line);
    void statusMapStream(const qf::NmeaStatusMap &statuses);
    void statusStream(qf::NmeaLinkStatus status);

private:
    struct Link {
        QString id;
        std::unique_ptr<NmeaStreamService> service;
        QMetaObject::Connection lineSubscription;
        QMetaObject::Connection stateSubscription;
    };

    QCoro::Task<void> runSync(QList<NmeaSourceConfig> sources, bool onlyFailed);
    QCoro::Task<void> addLink(NmeaSourceConfig source);
    QCoro::Task<void> removeLink(QString id);
    Link *findLink(const QString &id);
    void publish();

    LinkFactory m_makeLink;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    std::shared_ptr<detail::AttemptChain> m_runs = std::make_shared<detail::AttemptChain>();
    std::vector<Link> m_links;  // in the order they were added
    NmeaStatusMap m_statuses;
    bool m_disposed = false;
};

}  // namespace qf
