// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/map_annotation.h"
#include "core/data/services/tiles/weather_service.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qf {

class ClockTimer;
class DismissibleBottomSheet;
class EditableTitleField;
class HeadsUpDisplayViewModel;
class MapViewModel;
class OwnLocationService;
class PointDetailsViewModel;
class SettingsViewModel;
class SheetHeader;
struct SheetHeaderServices;

struct PointDetailsSheetContext {
    MapViewModel &mapViewModel;  // and through it the marked-point and route view models
    SettingsViewModel &settings;
    // None: one of the sheet's own over location when that is given; else the header shows "-"
    // for the distance.
    PointDetailsViewModel *pointDetails = nullptr;
    OwnLocationService *location = nullptr;
    // None: delete and navigate leave the display alone.
    HeadsUpDisplayViewModel *headsUpDisplay = nullptr;
    // One per opened sheet. None: the configured forecast hosts on the map view model's clock.
    std::function<std::unique_ptr<WeatherService>()> makeWeatherService;
};

// What the header of a sheet over the chart needs: the user's coordinate format, and with details
// the distance line from the own position. Neither view model is owned; the distance line ends
// quietly once the details are gone.
SheetHeaderServices chartSheetHeaderServices(SettingsViewModel &settings, PointDetailsViewModel *details);

// The bottom sheet of the selected marked point over the chart: its title, coordinates with the
// live distance from the own position, four actions, and the marine forecast for the point.
// Shown while a point is selected and its sheet is marked visible (or closing on request);
// otherwise it takes no pointer events. Forecast answers for a point no longer shown are dropped.
class PointDetailsSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDeleteDelayMs = 25;
    static constexpr double kMaxExtentWithoutReport = 0.6;
    static constexpr double kMaxExtentWithReport = 0.92;

    PointDetailsSheet(PointDetailsSheetContext context, QWidget *stack);
    ~PointDetailsSheet() override;

    // The parts shown now; nullptr while no sheet is shown.
    DismissibleBottomSheet *sheet() const;
    SheetHeader *header() const;
    EditableTitleField *titleField() const;
    QWidget *weatherList() const;
    std::optional<MapAnnotation> shownPoint() const;
    bool isLoadingWeather() const;
    std::optional<WeatherReport> report() const;

    // The control bar's actions, as its buttons run them.
    void share();
    void deleteSelected();
    void startRoute();
    void navigate();
    // The header's coordinate editor submitted a new position (own points only).
    void commitCoordinates(double lat, double lng);

    // A teammate's point: its title and position are not edited here.
    static bool isTeammatePoint(const MapAnnotation &point);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Content;
    void rebuild();
    void followInput();

    PointDetailsSheetContext m_context;
    std::unique_ptr<PointDetailsViewModel> m_ownDetails;
    QPointer<Content> m_content;
    std::vector<std::unique_ptr<ClockTimer>> m_pendingDeletes;
};

}  // namespace qf
