// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/fish_id.h"
#include "core/ui/info/info_page.h"
#include "core/ui/info/species_map_transition.h"

#include <functional>

namespace qf {

class AnnotationViewModel;
class SettingsViewModel;

// The species guide: an introduction and one expandable card per species, or on a wide window
// the species list with the chosen one's details. While experimental features are on, each
// species' details end with its productivity preview, from which the user goes to the chart.
class FishGuideScreen : public InfoPage {
    Q_OBJECT
public:
    using ShowOnMap = std::function<void(const SpeciesMapTransition &)>;
    // Makes the preview of one species (common name given) that hands its chart request on.
    using PreviewFactory =
        std::function<QWidget *(FishId fishId, const QString &fishName, ShowOnMap onShowOnMap, QWidget *parent)>;

    struct Params {
        // The main screen's species hand-off; may be empty.
        ShowOnMap onShowOnMap;
        SettingsViewModel *settings = nullptr;       // required: the temperature unit
        AnnotationViewModel *annotations = nullptr;  // required: whether experimental features are on
        // Empty: no preview is shown.
        PreviewFactory makePreview;
        // Empty: the telemetry span.
        std::function<void(const QString &speciesId)> onFishOpened;
    };

    FishGuideScreen(Params params, QWidget *parent);

    int selectedIndex() const { return m_selected; }
    // Chooses a species of the wide layout, as a tap on it does.
    void select(int index);

protected:
    QWidget *buildContent(const AppLocalizations &texts, bool wide) override;

private:
    QWidget *buildStacked(const AppLocalizations &texts);
    QWidget *buildWide(const AppLocalizations &texts);
    class WideSplitDetail *buildDetail(const AppLocalizations &texts);

    Params m_params;
    int m_selected = 0;
};

}  // namespace qf
