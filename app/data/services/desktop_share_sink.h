// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"
#include "core/data/services/sharing/share_service.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qf {

// Asks the user where to save a file: the chosen path, or none when they cancel.
using SavePathChooser = std::function<QCoro::Task<std::optional<QString>>(QString title, QString suggestedPath)>;

// An application-modal save dialog titled with the share's subject, opening on the documents
// folder with the shared file's name.
QF_APP_EXPORT SavePathChooser saveDialogChooser();

// The desktop's share target, which has no share sheet: each shared file is copied to where the
// user saves it (a file already there is replaced only once the copy is complete), and a share
// of text alone puts the text on the clipboard. A cancelled dialog ends the share as dismissed.
QF_APP_EXPORT ShareSink desktopShareSink(SavePathChooser choose = saveDialogChooser());

}  // namespace qf
