// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nmea_instrument_hub.h"

#include <algorithm>

namespace qf {

// Runs one link per enabled source with a valid endpoint and passes on their lines and states as
// signals. syncSources() takes its turn on m_runs, so that runs do not interleave; a run removes
// unwanted links, then adds or reconnects the wanted ones one by one, and publishes at the end.
// Link states collect in m_statuses, which publish() sends as a whole map and then as one
// aggregate. The hub can be disposed or destroyed during any wait, so runSync() and dispose()
// watch m_life through a weak pointer.
std::optional<NmeaLinkStatus> NmeaStatusMap::value(const QString &sourceId) const
{
    for (const Entry &e : m_entries)
        if (e.first == sourceId)
            return e.second;
    return std::nullopt;
}

QStringList NmeaStatusMap::ids() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        out.append(e.first);
    return out;
}

// A known id keeps its place and a new one goes last, so the entries stay in the order in which
// the ids were first set.
void NmeaStatusMap::set(const QString &sourceId, NmeaLinkStatus status)
{
    for (Entry &e : m_entries) {
        if (e.first == sourceId) {
            e.second = status;
            return;
        }
    }
    m_entries.append({sourceId, status});
}

void NmeaStatusMap::remove(const QString &sourceId)
{
    m_entries.removeIf([&](const Entry &e) { return e.first == sourceId; });
}

// The best state wins: one link in error and one connecting give connecting. An empty map counts
// as disconnected.
NmeaLinkStatus NmeaStatusMap::aggregate() const
{
    const auto any = [this](NmeaLinkStatus s) {
        return std::any_of(m_entries.begin(), m_entries.end(), [s](const Entry &e) { return e.second == s; });
    };
    if (any(NmeaLinkStatus::connected))
        return NmeaLinkStatus::connected;
    if (any(NmeaLinkStatus::connecting))
        return NmeaLinkStatus::connecting;
    if (any(NmeaLinkStatus::error))
        return NmeaLinkStatus::error;
    return NmeaLinkStatus::disconnected;
}

NmeaInstrumentHub::NmeaInstrumentHub(QObject *parent)
    : NmeaInstrumentHub([] { return std::make_unique<NmeaStreamService>(); }, parent)
{
}

NmeaInstrumentHub::NmeaInstrumentHub(LinkFactory makeLink, QObject *parent)
    : QObject(parent), m_makeLink(std::move(makeLink))
{
}

NmeaInstrumentHub::~NmeaInstrumentHub()
{
    // A run suspended in a connect wakes while its link is destroyed here and must find the hub
    // gone before it touches anything.
    m_life.reset();
    m_disposed = true;
    for (Link &link : m_links) {
        QObject::disconnect(link.lineSubscription);
        QObject::disconnect(link.stateSubscription);
    }
    // Emptying m_links before the services are destroyed means that code woken by their
    // destruction finds no half-destroyed entry there.
    std::vector<Link> links = std::move(m_links);
    links.clear();
    Q_EMIT m_runs->advanced();  // queued runs wake and end
}

// The pointer leads into the m_links vector, so adding or removing a link invalidates it; look it
// up again after such a change.
NmeaInstrumentHub::Link *NmeaInstrumentHub::findLink(const QString &id)
{
    const auto it = std::find_if(m_links.begin(), m_links.end(), [&](const Link &l) { return l.id == id; });
    return it == m_links.end() ? nullptr : &*it;
}

QCoro::Task<void> NmeaInstrumentHub::syncSources(QList<NmeaSourceConfig> sources, bool onlyFailed)
{
    auto run = detail::runInTurn(
        m_runs, m_life,
        [this, sources = std::move(sources), onlyFailed]() mutable { return runSync(std::move(sources), onlyFailed); },
        detail::OwnerGone::passOn);
    co_await std::move(run);
}

// This is a full sync apart from sparing links that are connected or connecting: unwanted links
// still go and missing ones are still added.
QCoro::Task<void> NmeaInstrumentHub::reconnectFailed(QList<NmeaSourceConfig> sources)
{
    auto run = syncSources(std::move(sources), true);
    co_await std::move(run);
}

QCoro::Task<void> NmeaInstrumentHub::runSync(QList<NmeaSourceConfig> sources, bool onlyFailed)
{
    const std::weak_ptr<int> life = m_life;
    if (m_disposed)
        co_return;

    // A later source with an id already seen takes over the earlier one's place.
    QList<NmeaSourceConfig> wanted;
    for (const NmeaSourceConfig &source : std::as_const(sources)) {
        if (!source.enabled || !source.hasValidEndpoint())
            continue;
        const auto same = std::find_if(wanted.begin(), wanted.end(), [&](const auto &w) { return w.id == source.id; });
        if (same != wanted.end())
            *same = source;
        else
            wanted.append(source);
    }
    const auto isWanted = [&](const QString &id) {
        return std::any_of(wanted.begin(), wanted.end(), [&](const auto &w) { return w.id == id; });
    };

    // The ids are gathered first because removeLink() erases from m_links, which would break a
    // loop over it.
    QStringList unwanted;
    for (const Link &link : m_links)
        if (!isWanted(link.id))
            unwanted.append(link.id);
    for (const QString &id : std::as_const(unwanted)) {
        auto removing = removeLink(id);
        co_await std::move(removing);
        if (life.expired() || m_disposed)
            co_return;
    }

    for (const NmeaSourceConfig &source : std::as_const(wanted)) {
        Link *link = findLink(source.id);
        if (!link) {
            auto adding = addLink(source);
            co_await std::move(adding);
        } else {
            // With onlyFailed set, a disconnected link is retried as well as one in error.
            const NmeaLinkStatus state = m_statuses.value(source.id).value_or(link->service->status());
            if (onlyFailed && (state == NmeaLinkStatus::connected || state == NmeaLinkStatus::connecting))
                continue;
            // The link keeps a connection to an unchanged endpoint; anything else reconnects.
            auto connecting = link->service->connectConfig(source);
            co_await std::move(connecting);
        }
        // The order of the test matters: once m_life has expired the hub is gone, and reading
        // m_disposed would touch freed memory.
        if (life.expired() || m_disposed)
            co_return;
    }
    // removeLink() does not publish, so this is what tells listeners that sources have left the
    // map.
    publish();
}

QCoro::Task<void> NmeaInstrumentHub::addLink(NmeaSourceConfig source)
{
    Link link;
    link.id = source.id;
    link.service = m_makeLink();
    // Taken before the link is moved into m_links; the service itself stays where it is on the
    // heap, so the pointer remains good.
    NmeaStreamService *service = link.service.get();
    const QString id = source.id;
    link.lineSubscription = connect(service, &NmeaStreamService::lines, this, [this, id](const QString &line) {
        if (m_disposed)
            return;
        // A receiver may dispose the hub while handling this signal, hence the second check before
        // the plain line goes out.
        Q_EMIT taggedLines(TaggedNmeaLine{id, line});
        if (!m_disposed)
            Q_EMIT lines(line);
    });
    link.stateSubscription = connect(service, &NmeaStreamService::statusStream, this, [this, id](NmeaLinkStatus s) {
        // Without the lookup, a late state from a removed link would put its id back into the map.
        if (m_disposed || !findLink(id))
            return;
        m_statuses.set(id, s);
        publish();
    });
    // The link is registered and subscribed before it connects, so states reported during the
    // attempt find their link and reach the map.
    m_links.push_back(std::move(link));
    m_statuses.set(id, NmeaLinkStatus::disconnected);
    // Only dispose or destruction can take the link away meanwhile; its own guard then ends the attempt.
    auto connecting = service->connectConfig(std::move(source));
    co_await std::move(connecting);
}

QCoro::Task<void> NmeaInstrumentHub::removeLink(QString id)
{
    const auto it = std::find_if(m_links.begin(), m_links.end(), [&](const Link &l) { return l.id == id; });
    if (it == m_links.end())
        co_return;
    // Cut off before closing, so that nothing the service reports while it shuts down reaches the
    // hub.
    QObject::disconnect(it->lineSubscription);
    QObject::disconnect(it->stateSubscription);
    // Held here while it closes: the hub may be destroyed meanwhile.
    std::unique_ptr<NmeaStreamService> service = std::move(it->service);
    m_links.erase(it);
    m_statuses.remove(id);
    auto disposing = service->dispose();
    co_await std::move(disposing);
}

QCoro::Task<void> NmeaInstrumentHub::dispose()
{
    const std::weak_ptr<int> life = m_life;
    if (m_disposed)
        co_return;
    m_disposed = true;  // a run in progress stops at its next step, queued ones do nothing
    // Takes the front link afresh each round instead of holding an iterator, since removeLink()
    // erases the entry before it waits.
    while (!m_links.empty()) {
        const QString id = m_links.front().id;
        auto removing = removeLink(id);
        co_await std::move(removing);
        if (life.expired())
            co_return;
    }
    m_statuses.clear();
}

// Silent once disposed, so the clearing of the map at the end of dispose() is not announced.
void NmeaInstrumentHub::publish()
{
    if (m_disposed)
        return;
    Q_EMIT statusMapStream(m_statuses);
    if (!m_disposed)
        Q_EMIT statusStream(m_statuses.aggregate());
}

}  // namespace qf
