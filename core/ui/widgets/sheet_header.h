// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/value_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace qf {

class EditableCoordinateText;
class KitText;

// What a sheet header needs from the screens above it: the user's coordinate format, the
// coordinate parser, and the point-details view model's distance stream.
struct SheetHeaderServices {
    // (distance text, unit label, compass code) -> the line to show.
    using DistanceFormat = std::function<QString(const QString &, const QString &, const QString &)>;

    std::function<QString(double lat, double lng)> formatCoordinates;
    std::function<std::optional<std::pair<double, double>>(const QString &)> parseCoordinates;
    // Starts a stream of distance texts from the own position to (lat, lng); the subscription
    // ends it.
    std::function<Subscription(DistanceFormat format, double lat, double lng,
                               std::function<void(const QString &)> onText)>
        distanceStream;
    // Runs the callback whenever the user's units or coordinate format change.
    std::function<Subscription(std::function<void()>)> onSettingsChanged;
};

// The small rounded grey bar at the top of a sheet.
class DragHandle : public QWidget {
    Q_OBJECT
public:
    explicit DragHandle(QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The coordinates of the point (editable when a change callback is given) and the live distance
// and compass direction to it, in one rounded box.
class MetadataRow : public QWidget {
    Q_OBJECT
public:
    MetadataRow(const SheetHeaderServices &services, QWidget *parent);

    void setCoordinates(double lat, double lng, std::function<void(double, double)> onCoordinatesChanged);
    void setDistanceText(const QString &text);
    QString distanceText() const;
    EditableCoordinateText *coordinates() const { return m_coordinates; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const SheetHeaderServices &m_services;
    double m_lat = 0;
    double m_lng = 0;
    std::function<void(double, double)> m_onChanged;
    QString m_shownText;
    EditableCoordinateText *m_coordinates = nullptr;
    KitText *m_distance;
};

// The standard sheet header: drag handle, the caller's title, the coordinates row, an optional
// control bar and a divider.
class SheetHeader : public QWidget {
    Q_OBJECT
public:
    struct Params {
        double latitude = 0;
        double longitude = 0;
        QWidget *title = nullptr;       // taken as child
        QWidget *controlBar = nullptr;  // taken as child; may be null
        std::function<void(double lat, double lng)> onCoordinatesChanged;  // none: read-only
    };

    SheetHeader(Params params, SheetHeaderServices services, QWidget *parent);
    ~SheetHeader() override;

    void setCoordinates(double lat, double lng);
    MetadataRow *metadataRow() const { return m_row; }

private:
    void refresh();
    void restartStream();

    Params m_params;
    SheetHeaderServices m_services;
    MetadataRow *m_row;
    Subscription m_stream;
    Subscription m_settings;
};

}  // namespace qf
