// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace qf {
class AppConfirmDialog;
}

namespace qf::desktop {

// Tells the user that a damaged settings file was replaced by what could be read of it: a
// dialog with one button over root's window, in root's catalogue. The store reports the
// replacement once, at the start that made it, so this is shown once. Gives the dialog, or
// null when root has no catalogue above it.
qf::AppConfirmDialog *showStoreRecoveredNotice(QWidget *root);

}  // namespace qf::desktop
