// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/fish_id.h"
#include "core/ui/info/species_map_transition.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qf {

class MapViewModel;
class OwnLocationService;

// What the small map of a species preview draws: tile templates with "{z}/{x}/{y}" as the map
// library expects them, centred on (latitude, longitude) in degrees.
struct SpeciesPreviewMapParams {
    double latitude = 0;
    double longitude = 0;
    double zoom = 1;
    QString bathymetryTileUrl;
    QString productivityTileUrl;
    bool operator==(const SpeciesPreviewMapParams &) const = default;
};

// The map view a preview card draws with: the desktop's web view, or a stand-in in tests. It
// takes no pointer input; new params arrive at every rebuild of the card.
class SpeciesPreviewMapView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setParams(const SpeciesPreviewMapParams &params) = 0;
};

using SpeciesPreviewMapBuilder = std::function<SpeciesPreviewMapView *(QWidget *parent)>;

// The habitat-suitability map of one species for the chart's date, over the bathymetry and
// centred on the own position, 2.4 times as wide as high. A placeholder stands while the own
// position or the tile proxy is missing. A tap on either asks for the chart with the species'
// layer at the position shown (none when none is known).
class SpeciesProductivityPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAspectRatio = 2.4;
    static constexpr double kZoom = 1;

    struct Params {
        FishId fishId;
        QString fishName;  // the localised common name
        std::function<void(const SpeciesMapTransition &)> onShowOnMap;
    };
    struct Services {
        MapViewModel &mapViewModel;                     // the proxy's base URL and the chart's date
        OwnLocationService *location = nullptr;         // none: no position, the placeholder stays
        SpeciesPreviewMapBuilder makeMap;               // none: the placeholder stays
    };

    SpeciesProductivityPreview(Params params, Services services, QWidget *parent);

    // The fish guide's preview factory over these services.
    static std::function<QWidget *(FishId, const QString &, std::function<void(const SpeciesMapTransition &)>, QWidget *)>
    factory(MapViewModel &mapViewModel, OwnLocationService *location, SpeciesPreviewMapBuilder makeMap);

    // The three upstream templates of the date and the proxy's productivity template for them.
    static QString productivityUrl(const QDateTime &date, FishId fishId, const QString &proxyBaseUrl);

    bool showsPlaceholder() const;
    std::optional<double> latitude() const { return m_latitude; }
    std::optional<double> longitude() const { return m_longitude; }
    SpeciesPreviewMapView *mapView() const;
    // The parameters the card gave its map last.
    std::optional<SpeciesPreviewMapParams> mapParams() const;
    void showOnMap();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Card;
    QCoro::Task<void> loadPreviewLocation();
    void rebuild(bool force = false);

    Params m_params;
    Services m_services;
    std::optional<double> m_latitude;
    std::optional<double> m_longitude;
    int m_requestId = 0;
    std::optional<QString> m_shownProxy;
    QDateTime m_shownDate;
    QWidget *m_placeholder = nullptr;
    Card *m_card = nullptr;
};

}  // namespace qf
