// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/instrument_config_store.h"

#include "core/utils/key_value_store.h"
#include "core/utils/ordered_json.h"

#include <limits>

namespace qf {

namespace {

// Loads and stores the instrument sources and their priority matrix as two JSON texts in a
// key-value store. Loading takes the stored list, falls back to the single legacy source when that
// yields nothing, and then aligns the matrix with whichever list resulted. Saving writes both
// texts, and the matrix can also be stored alone.
QList<NmeaSourceConfig> legacySource(const KeyValueStore &store)
{
    const QString host = store.getString(InstrumentConfigStore::kLegacyHostKey).value_or(QString());
    const qint64 port = store.getInt(InstrumentConfigStore::kLegacyPortKey).value_or(0);
    // A missing key reads as an empty host or port 0 and so gives no source. The upper bound keeps
    // the narrowing to int below from changing the number.
    if (host.isEmpty() || port <= 0 || port > std::numeric_limits<int>::max())
        return {};
    NmeaSourceConfig s;
    // The fixed id makes repeated loads yield the same source, so a stored matrix still refers to
    // it.
    s.id = NmeaSourceConfig::kPrimaryId.toString();
    s.name = QStringLiteral("NMEA");
    s.transport = NmeaTransport::tcp;
    s.host = host;
    s.port = int(port);
    return {s};
}

}  // namespace

std::optional<QList<NmeaSourceConfig>> InstrumentConfigStore::sourcesFromJsonText(QByteArrayView text)
{
    const auto json = OrderedJson::parse(text);
    if (!json || !json->isArray())
        return std::nullopt;
    QList<NmeaSourceConfig> sources;
    // Entries that are not objects and sources with an empty id are skipped, but one object that
    // cannot be read rejects the whole list. [5, {valid}] gives one source.
    for (const OrderedJson &item : json->toArray()) {
        if (!item.isObject())
            continue;
        const auto source = NmeaSourceConfig::fromJson(item);
        if (!source)
            return std::nullopt;
        if (!source->id.isEmpty())
            sources.append(*source);
    }
    return sources;
}

void InstrumentConfigStore::markEnabled(KeyValueStore &store)
{
    store.setBool(kEnabledKey, true);
}

InstrumentConfig InstrumentConfigStore::load(KeyValueStore &store)
{
    markEnabled(store);
    InstrumentConfig config;
    if (const auto text = store.getString(kSourcesKey))
        config.sources = sourcesFromJsonText(text->toUtf8()).value_or(QList<NmeaSourceConfig>());
    // Covers a list that is missing, damaged or empty.
    if (config.sources.isEmpty())
        config.sources = legacySource(store);
    if (const auto text = store.getString(kMatrixKey)) {
        if (const auto json = OrderedJson::parse(text->toUtf8()))
            config.matrix = NavFailoverMatrix::fromJson(*json);
    }
    // Done last, because the matrix must match the final list, legacy source included; a missing
    // or unreadable text leaves the default matrix to be filled here.
    config.matrix = config.matrix.ensureSources(config.sources);
    return config;
}

bool InstrumentConfigStore::save(KeyValueStore &store, const InstrumentConfig &config)
{
    OrderedJson::Array list;
    for (const NmeaSourceConfig &s : config.sources)
        list.push_back(s.toJson());
    const bool sourcesSaved = store.setString(kSourcesKey, OrderedJson(std::move(list)).toJsonString());
    // The matrix write comes first in the condition, so it is attempted even when the sources
    // could not be stored.
    return saveMatrix(store, config.matrix) && sourcesSaved;
}

bool InstrumentConfigStore::saveMatrix(KeyValueStore &store, const NavFailoverMatrix &matrix)
{
    return store.setString(kMatrixKey, matrix.toJson().toJsonString());
}

}  // namespace qf
