// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/account/closing_dialog.h"

namespace qf {

// Whichever of finish() and the destructor claims the answer first emits closed(); the other stays
// silent.
ClosingDialog::~ClosingDialog()
{
    if (claimAnswer())
        Q_EMIT closed();
}

void ClosingDialog::finish()
{
    if (!claimAnswer())
        return;
    closeAnswered();
    Q_EMIT closed();
}

}  // namespace qf
