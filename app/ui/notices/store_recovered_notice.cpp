// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/notices/store_recovered_notice.h"

#include "core/l10n/app_localizations.h"
#include "core/ui/widgets/app_dialogs.h"

#include <QWidget>

namespace qf::desktop {

// Shows a one-button dialog in the catalogue found from root; a null root also gives null, and no
// dialog.
qf::AppConfirmDialog *showStoreRecoveredNotice(QWidget *root)
{
    const AppLocalizations *l = root ? AppLocalizations::of(root) : nullptr;
    if (!l)
        return nullptr;
    auto *dialog = new AppConfirmDialog({l->storeRecoveredTitle(), l->storeRecoveredMessage(), std::nullopt,
                                         l->disclaimerAccept(), false},
                                        root->window());
    // show() does not block, so the caller gets the dialog while it is open.
    dialog->show();
    return dialog;
}

}  // namespace qf::desktop
