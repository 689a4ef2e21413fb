// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/content/date_picker_config.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qf {

// One source of a data type and the product identifier under which the tile backend serves it.
struct DataLayerSource {
    QString label;
    QString productId;
};

// A data type with its sources in the order they are offered to the user.
struct DataLayer {
    QString dataType;
    QList<DataLayerSource> sources;

    QStringList sourceLabels() const;
    std::optional<QString> productIdOf(const QString &sourceLabel) const;
};

// Fixed knowledge about the data layers that several subsystems share. A source label can
// appear under several data types ("NEMO", "Smoothed"), so a source is always named together
// with its data type.
class AppConstants {
public:
    AppConstants() = delete;

    static constexpr QLatin1String kGoesEast{"GOES-EAST"};
    static constexpr QLatin1String kGoesWest{"GOES-WEST"};

    // The catalogue, in catalogue order; built on first use and never changed.
    static const QList<DataLayer> &dataLayers();
    // The entry of a data type, or null when it is not in the catalogue.
    static const DataLayer *dataLayer(const QString &dataType);
    static std::optional<QString> productId(const QString &dataType, const QString &sourceLabel);

    // True for the two geostationary sources, the only ones with hourly data and a coverage limit.
    static bool isGeostationary(const QString &sourceLabel);

    // The date window of a data type and source (an empty source is none). Never fails: an
    // unknown data type gets the daily window.
    static DatePickerConfig dateConfigFor(const QString &dataType, const QString &sourceLabel = QString());

    // Whether the source covers the point: within 6,700 km of the geostationary satellite's
    // sub-point (haversine on a 6,371 km sphere); always true for other sources; false for a
    // geostationary source when a coordinate is not a number.
    static bool isInGoesRange(const QString &sourceLabel, double longitude, double latitude);
};

}  // namespace qf
