// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/location/position_fix.h"
#include "core/data/services/location/position_stream.h"
#include "core/utils/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace qf {

class SettingsViewModel;

// Turns the own position into the point sheet's distance-and-direction line. The main screen
// sets the three fields right after creating it; without them the streams emit nothing.
class PointDetailsViewModel final : public QObject {
    Q_OBJECT
public:
    // (distance number, unit label, compass code) -> the line to emit.
    using Format = std::function<QString(const QString &, const QString &, const QString &)>;

    explicit PointDetailsViewModel(QObject *parent = nullptr);
    ~PointDetailsViewModel() override;

    std::function<QCoro::Task<PositionStream>()> getPositionStream;
    std::function<QCoro::Task<std::optional<PositionFix>>()> getCurrentPosition;
    // Its changes re-emit the line in the new units. Outlives the view model when set.
    QPointer<SettingsViewModel> settingsViewModel;

    // Emits the line for (lat, lng) in degrees at the current fix, then at every fix and every
    // settings change, until the subscription ends. Ending it while the start still waits for a
    // fix or for the position stream ends the start too: no position subscription outlives it.
    [[nodiscard]] Subscription getDistanceStreamForCoordinates(Format format, double lat, double lng,
                                                               std::function<void(const QString &)> onText);

    // The line for one fix: the great-circle distance in the user's unit (no decimals from 100
    // up, else one) and the compass code of the initial bearing from the fix to the point.
    QString calculateString(const PositionFix &fix, const Format &format, double lat, double lng) const;
    // "n", "ne", ... "nw" for a bearing in degrees (any turn).
    static QString compassDirection(double bearing);

    // Streams started and not yet ended; for tests and leak checks.
    int activeStreamCount() const { return m_activeStreams; }

private:
    struct Stream;
    static QCoro::Task<void> start(QPointer<PointDetailsViewModel> self, std::shared_ptr<Stream> stream);

    int m_activeStreams = 0;
};

}  // namespace qf
