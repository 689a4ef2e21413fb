// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For an event filter on the whole application. It also sees objects of libraries built without
// type information (the web engine's own), and the sanitizer's vptr check takes any call on
// those for a bad cast. The check is left out of such a filter only.
#if defined(__GNUC__) || defined(__clang__)
#define QF_SEES_FOREIGN_OBJECTS __attribute__((no_sanitize("vptr")))
#else
#define QF_SEES_FOREIGN_OBJECTS
#endif
