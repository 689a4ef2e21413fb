// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/serial_backend.h"

namespace qf {

// Opens any terminal path with plain POSIX calls, so that a pseudo-terminal (a socat pair, a
// simulator) can stand in for a serial adapter: libserialport does not open pseudo-terminals.
// Lists the names it was given. Counts the opens so that a test can tell it was never asked.
class TerminalSerialBackend final : public SerialBackend {
public:
    QStringList names;
    int openCalls = 0;

    std::optional<QStringList> portNames() override { return names; }
    Opened openForReading(const QString &name) override;
};

}  // namespace qf
