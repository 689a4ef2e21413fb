// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace qf {

// A short message at the bottom of context's window that goes by itself after durationMs, in
// front of everything and letting every pointer event through. A newer message replaces the one
// shown. Answers the message widget (for tests), or null without a window.
QWidget *showTransientMessage(QWidget *context, const QString &text, int durationMs = 4000);

}  // namespace qf
