// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/nav_failover_matrix.h"
#include "core/data/services/instruments/nmea_source_config.h"

namespace qf {

class KeyValueStore;

struct InstrumentConfig {
    QList<NmeaSourceConfig> sources;
    NavFailoverMatrix matrix;  // always consistent with sources
};

// The stored instrument sources and priority lists, and the migration of the single TCP source
// that older versions kept under "ais_host" and "ais_port" (those keys are left in place).
class InstrumentConfigStore {
public:
    InstrumentConfigStore() = delete;

    static inline const QString kSourcesKey = QStringLiteral("instruments_sources");
    static inline const QString kMatrixKey = QStringLiteral("instruments_matrix");
    static inline const QString kEnabledKey = QStringLiteral("instruments_enabled");
    static inline const QString kLegacyHostKey = QStringLiteral("ais_host");
    static inline const QString kLegacyPortKey = QStringLiteral("ais_port");

    // Marks the instruments switched on, then reads sources and matrix. Damaged stored values read
    // as nothing stored; nothing is written back until the next save.
    static InstrumentConfig load(KeyValueStore &store);
    static void markEnabled(KeyValueStore &store);
    // Writes the list and the matrix; false when the store refused a write.
    static bool save(KeyValueStore &store, const InstrumentConfig &config);
    static bool saveMatrix(KeyValueStore &store, const NavFailoverMatrix &matrix);

    // The stored list's JSON text; none when it is not a list or any item is damaged.
    static std::optional<QList<NmeaSourceConfig>> sourcesFromJsonText(QByteArrayView text);
};

}  // namespace qf
