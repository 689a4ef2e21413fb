// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/l10n/app_localizations.h"

#include <functional>

class QWidget;

namespace qf {

// The catalogue the kit's widgets read their words from: that of the nearest LocalizationScope
// at or above widget, or the English one where there is none (a widget built on its own).
const AppLocalizations &kitTexts(const QWidget *widget);

// Runs apply with kitTexts(widget) now and again whenever that may have changed: the nearest
// scope loads another catalogue, or the widget is shown, moved or mirrored. Ends with widget.
void followKitTexts(QWidget *widget, std::function<void(const AppLocalizations &)> apply);

}  // namespace qf
