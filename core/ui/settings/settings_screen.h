// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/app/settings_view_model.h"
#include "core/ui/info/info_page.h"
#include "core/ui/settings/shared_team_account.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_switch.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/wide_split_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

namespace qf {

class AnnotationViewModel;
class BreadcrumbDataService;
class MapViewModel;
class OwnLocationService;
class RouteViewModel;
class SettingsButton;
class SettingsSwitch;

// The track length in the distance unit, as the track card and the section list write it:
// "0 km" below 0.01, else 2 decimals below 10, 1 below 100 and none from 100 on.
QString formatTrackLength(double meters, DistanceUnit unit);
// The length in the unit's own measure (miles, nautical miles or kilometres).
double trackLengthInUnit(double meters, DistanceUnit unit);

// The settings tab: display units, account, ship instruments, the recorded track, marked points,
// routes and the geostationary switch, as one list or, from 800 px, as a master-detail view. It
// is made afresh each time the tab opens and forgets its selection when the tab closes.
class SettingsScreen final : public InfoPage {
    Q_OBJECT
public:
    // Builds a section of another screen; showHeader is false in the two-pane layout.
    using SectionFactory = std::function<QWidget *(bool showHeader, QWidget *parent)>;

    struct Services {
        SettingsViewModel &settings;
        AnnotationViewModel &annotations;
        RouteViewModel &routes;
        BreadcrumbDataService &breadcrumbs;
        OwnLocationService &location;
        MapViewModel *map = nullptr;  // none: the chart's track is left alone
    };

    struct Params {
        SharedTeamAccountLookup teamAccount;
        // The signed-in account's e-mail line of the wide list; empty or none: no subtitle.
        std::function<std::optional<QString>()> accountSubtitle;
        // Empty: the section shows its title alone.
        SectionFactory accountSection;
        SectionFactory instrumentsSection;
        int trackLengthIntervalMs = 10000;
    };

    static constexpr int kSectionCount = 7;

    SettingsScreen(Services services, Params params, QWidget *parent);
    ~SettingsScreen() override;

    int selectedSection() const { return m_selectedSection; }
    void selectSection(int index);
    double trackLengthMeters() const { return m_trackLengthMeters; }
    bool trackCleared() const { return m_trackCleared; }
    SettingsButton *clearTrackButton() const { return m_clearTrackButton; }
    SettingsSwitch *continuousPlottingSwitch() const { return m_plottingSwitch; }

    // The flows behind the track card's controls; each ends when its dialogs and awaits do.
    QCoro::Task<void> handleContinuousPlottingToggle(bool enabled);
    QCoro::Task<void> exportTrackToGpx();
    QCoro::Task<void> confirmClearTrack();
    // Reads the track length again (also every trackLengthIntervalMs while shown).
    QCoro::Task<void> loadTrackLength();
    // Called by whoever shows the account section when the account's state changes.
    void refreshAccountSubtitle();

protected:
    QWidget *buildContent(const AppLocalizations &texts, bool wide) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *buildStacked(const AppLocalizations &texts);
    QWidget *buildWide(const AppLocalizations &texts);
    class WideSplitDetail *buildDetail(const AppLocalizations &texts);
    QWidget *sectionContent(int index, QWidget *parent);
    QWidget *unitsCard(QWidget *parent);
    QWidget *trackCard(QWidget *parent);
    QWidget *geoCard(QWidget *parent);
    QWidget *placedSection(const SectionFactory &factory, const QString &title, bool showHeader, QWidget *parent);
    std::optional<QString> sectionSubtitle(int index) const;
    void refreshSubtitles();
    void refreshSettingsControls();
    void refreshTrackTexts();
    void setTrackCleared(bool cleared);

    Services m_services;
    Params m_params;
    int m_selectedSection = 0;
    bool m_trackCleared = false;
    double m_trackLengthMeters = 0;
    QTimer m_trackLengthTimer;
    QTimer m_trackClearedTimer;  // a child, so the "Done" spell can be watched
    QPointer<KitText> m_trackLengthText;
    QPointer<SettingsButton> m_clearTrackButton;
    QPointer<SettingsSwitch> m_plottingSwitch;
    QPointer<SettingsSwitch> m_geoSwitch;
    QList<std::function<void()>> m_unitRefreshers;
};

}  // namespace qf
