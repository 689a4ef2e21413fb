// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/fish_id.h"

#include <QString>

#include <optional>

namespace qf {

class AppLocalizations;
class SettingsViewModel;
struct ReticleState;

// The texts of the read-out tabs for one sample, in the units chosen in the settings. None
// means the tab shows a dash (or, for the data label, that the data tab is left out).
class ReticleFormatters {
public:
    // Sea-floor depth rounded to 5, above 500 to 10 and above 5000 to 100 in the depth unit,
    // grouped as the locale writes integers ("1,230 m"). None for no depth or 1 m and less.
    static std::optional<QString> depth(const ReticleState &state, const SettingsViewModel &settings,
                                        const QString &localeName);
    // The short name of the sampled layer; none for no layer and for a layer the read-out does
    // not know.
    static std::optional<QString> dataLabel(const AppLocalizations &texts, const ReticleState &state);
    // The value with its unit, "<" or ">" in front when it reached an end of the layer's window.
    static std::optional<QString> dataValue(const ReticleState &state, const SettingsViewModel &settings);
    // False for no value and, inside the window, for values that mean "nothing here": 0 and
    // below, or for sea-surface height a magnitude of at most 1e-9.
    static bool dataValueIsRenderable(const ReticleState &state);

    // The code of a species shown where its name does not fit ("ABFT"), the same in every
    // language; the layer picker's trigger shows the same codes.
    static QString speciesCode(FishId id);

private:
    // One decimal, a trailing ".0" dropped: 21.0 -> "21", 21.5 -> "21.5".
    static QString compactFixed(double x);
};

}  // namespace qf
