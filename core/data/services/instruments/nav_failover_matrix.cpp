// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nav_failover_matrix.h"

#include "core/utils/ordered_json.h"

#include <algorithm>

namespace qf {

namespace {

// Keeps per-kind priority lists of source ids in step with a changing set of sources.
// ensureSources() picks the sources that qualify for a kind and hands them to ensureOrder(), which
// first filters the old list and then slots newcomers in by transport rank, where a lower number
// is preferred. The old lists are left alone and a new matrix is returned. The JSON functions do
// no such filtering, so ids read from storage may name sources that no longer exist until
// ensureSources() has run.
int transportRank(NmeaTransport transport)
{
    switch (transport) {
    case NmeaTransport::serial:
        return 0;
    case NmeaTransport::tcp:
        return 1;
    case NmeaTransport::udp:
        return 2;
    }
    return 2;
}

QStringList ensureOrder(const QStringList &old, const QList<const NmeaSourceConfig *> &providers)
{
    auto rankOf = [&](const QString &id) {
        for (const NmeaSourceConfig *s : providers) {
            if (s->id == id)
                return transportRank(s->transport);
        }
        // Above every transport rank, so 3 marks an id that no provider has; the filter below
        // relies on that.
        return 3;
    };
    QList<const NmeaSourceConfig *> byRank = providers;
    // Stable, so newcomers with the same transport keep the order of the source list.
    std::stable_sort(byRank.begin(), byRank.end(), [](const auto *a, const auto *b) {
        return transportRank(a->transport) < transportRank(b->transport);
    });

    QStringList result;
    for (const QString &id : old) {
        if (id != NmeaSourceConfig::kDeviceLocationId && rankOf(id) < 3 && !result.contains(id))
            result.append(id);
    }
    for (const NmeaSourceConfig *s : byRank) {
        if (result.contains(s->id))
            continue;
        const int rank = transportRank(s->transport);
        // Newcomers come in rank order, so an empty start gives the plain ranking.
        const auto before = std::find_if(result.begin(), result.end(),
                                         [&](const QString &id) { return rankOf(id) > rank; });
        // Example: old list [udp A, serial B] and a new TCP source C give [C, A, B], since A is
        // the first id ranked above 1. With no such id, C goes last.
        result.insert(before, s->id);
    }
    return result;
}

QStringList textList(const OrderedJson &value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    for (const OrderedJson &item : value.toArray()) {
        if (item.isString())
            out.append(item.toString());
    }
    return out;
}

}  // namespace

const QStringList &NavFailoverMatrix::order(NmeaDataKind kind) const
{
    switch (kind) {
    case NmeaDataKind::heading:
        return headingOrder;
    case NmeaDataKind::speed:
        return speedOrder;
    // Any kind other than heading and speed shares the position order.
    default:
        return positionOrder;
    }
}

NavFailoverMatrix NavFailoverMatrix::ensureSources(const QList<NmeaSourceConfig> &sources) const
{
    auto providersOf = [&](NmeaDataKind kind) {
        QList<const NmeaSourceConfig *> out;
        for (const NmeaSourceConfig &s : sources) {
            // Whether a source is switched on plays no part: a switched-off source keeps its place.
            if (s.hasValidEndpoint() && s.providesKind(kind))
                out.append(&s);
        }
        return out;
    };
    // The lists are matched to the members by position alone, so they must follow the declaration
    // order.
    return {ensureOrder(positionOrder, providersOf(NmeaDataKind::position)),
            ensureOrder(headingOrder, providersOf(NmeaDataKind::heading)),
            ensureOrder(speedOrder, providersOf(NmeaDataKind::speed))};
}

OrderedJson NavFailoverMatrix::toJson() const
{
    return OrderedJson::object({
        {QStringLiteral("positionOrder"), OrderedJson::fromStringList(positionOrder)},
        {QStringLiteral("headingOrder"), OrderedJson::fromStringList(headingOrder)},
        {QStringLiteral("speedOrder"), OrderedJson::fromStringList(speedOrder)},
    });
}

NavFailoverMatrix NavFailoverMatrix::fromJson(const OrderedJson &json)
{
    if (!json.isObject())
        return {};
    return {textList(json[u"positionOrder"]), textList(json[u"headingOrder"]),
            textList(json[u"speedOrder"])};
}

}  // namespace qf
