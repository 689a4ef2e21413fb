// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/serial_backend.h"

#include <atomic>

namespace qf::test {

// Opens any terminal path with plain POSIX calls, so that a socat pseudo-terminal pair can
// stand in for a serial adapter (libserialport does not open pseudo-terminals). Counts the
// opens so that a test can tell the backend was never asked.
class PtySerialBackend final : public SerialBackend {
public:
    QStringList names;
    int openCalls = 0;

    std::optional<QStringList> portNames() override { return names; }
    Opened openForReading(const QString &name) override;
};

}  // namespace qf::test
