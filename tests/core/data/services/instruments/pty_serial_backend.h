// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/terminal_serial_backend.h"

namespace qf::test {

// socat pseudo-terminal pairs stand in for serial adapters in the link tests.
using PtySerialBackend = TerminalSerialBackend;

}  // namespace qf::test
