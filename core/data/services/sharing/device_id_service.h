// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QRandomGenerator;

namespace qf {

class KeyValueStore;

// This installation's stable random identifier: sent as "X-Device-Id" with the backend's team
// requests and named by realtime events, so that a device can ignore its own changes. Made once
// and kept under kKey for the life of the installation; sign-out leaves it alone. Every instance
// over the same store yields the same identifier.
class DeviceIdService final {
public:
    static constexpr const char kKey[] = "quillfin_device_id";

    explicit DeviceIdService(KeyValueStore &store);

    // The stored identifier, or a new one stored first when there is none (or it is empty).
    QString getOrCreate();

    // A version-4 UUID: 36 lower-case characters, groups of 8, 4, 4, 4 and 12 hex digits.
    static QString newUuid(QRandomGenerator &random);
    static QString newUuid();  // from the system's secure source

private:
    KeyValueStore &m_store;
};

}  // namespace qf
