// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/app_dialogs.h"

namespace qf {

// A dialog that answers by closing: finish(), Escape or a press outside it closes it, and it
// says closed() exactly once, at the latest from its destructor (see DialogClosed).
class ClosingDialog : public AppDialogFrame {
    Q_OBJECT
public:
    using AppDialogFrame::AppDialogFrame;
    ~ClosingDialog() override;

Q_SIGNALS:
    void closed();

protected:
    void dismiss() override { finish(); }
    // Hides the dialog, deletes it from the event loop and says closed(); once only.
    virtual void finish();
};

}  // namespace qf
