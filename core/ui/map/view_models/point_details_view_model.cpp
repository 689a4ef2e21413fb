// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/point_details_view_model.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/utils/geo.h"
#include "core/utils/rounding.h"

#include <QDebug>

#include <array>
#include <cmath>
#include <exception>

namespace qf {

// Turns the device position into a text giving distance and compass direction to a fixed point,
// and pushes it to a listener. getDistanceStreamForCoordinates creates one shared Stream per
// listener and launches start, which tries a single current fix and then follows the position
// stream. New fixes and settings changes both go through emitUpdate, which formats the last fix.
// The returned Subscription owns the Stream, and the callbacks hold it weakly; cancelling marks it
// closed, which a suspended start checks when it resumes.
struct PointDetailsViewModel::Stream {
    Format format;
    double lat = 0;
    double lng = 0;
    std::function<void(const QString &)> onText;
    // Kept so that a changed distance unit can be shown at once, without waiting for another fix.
    std::optional<PositionFix> last;
    bool closed = false;
    Subscription position;
    QMetaObject::Connection settings;

    void emitUpdate(const PointDetailsViewModel &vm)
    {
        if (closed || !last)
            return;
        const QString text = vm.calculateString(*last, format, lat, lng);
        // Checked again because calculateString runs the caller's format function, which could
        // cancel the subscription.
        if (!closed && onText)
            onText(text);
    }
};

PointDetailsViewModel::PointDetailsViewModel(QObject *parent) : QObject(parent) {}

PointDetailsViewModel::~PointDetailsViewModel() = default;

Subscription PointDetailsViewModel::getDistanceStreamForCoordinates(Format format, double lat, double lng,
                                                                    std::function<void(const QString &)> onText)
{
    auto stream = std::make_shared<Stream>();
    stream->format = std::move(format);
    stream->lat = lat;
    stream->lng = lng;
    stream->onText = std::move(onText);
    if (settingsViewModel) {
        // The connection lives as long as the view model unless cut, so a strong capture would
        // keep the Stream alive with it.
        std::weak_ptr<Stream> weak = stream;
        stream->settings = connect(settingsViewModel.data(), &SettingsViewModel::changed, this, [this, weak] {
            if (auto s = weak.lock())
                s->emitUpdate(*this);
        });
    }
    ++m_activeStreams;
    QPointer<PointDetailsViewModel> self(this);
    start(self, stream);
    return Subscription([self, stream] {
        // Set first, so that a start still waiting on a position stops instead of attaching a
        // listener.
        stream->closed = true;
        QObject::disconnect(stream->settings);
        stream->position.cancel();
        stream->onText = nullptr;
        // The subscription may outlive the view model, in which case there is no count left to
        // lower.
        if (self)
            --self->m_activeStreams;
    });
}

QCoro::Task<void> PointDetailsViewModel::start(QPointer<PointDetailsViewModel> self, std::shared_ptr<Stream> stream)
{
    // Each await may outlast the listener or the view model: every continuation checks both.
    if (self && self->getCurrentPosition) {
        try {
            const std::optional<PositionFix> fix = co_await self->getCurrentPosition();
            if (!self || stream->closed)
                co_return;
            if (fix) {
                stream->last = *fix;
                stream->emitUpdate(*self);
            }
        } catch (const std::exception &e) {
            // A failed single fix is not final; the position stream is still tried below.
            qDebug().noquote() << "point details: no current position:" << e.what();
        }
    }
    if (!self || stream->closed || !self->getPositionStream)
        co_return;
    PositionStream positions;
    try {
        positions = co_await self->getPositionStream();
    } catch (const std::exception &e) {
        qDebug().noquote() << "point details: no position stream:" << e.what();
        co_return;
    }
    if (!self || stream->closed)
        co_return;
    // The Stream owns this position subscription, so a strong capture would form a cycle.
    std::weak_ptr<Stream> weak = stream;
    stream->position = positions.listen([self, weak](const PositionFix &fix) {
        auto s = weak.lock();
        if (!s || !self)
            return;
        s->last = fix;
        s->emitUpdate(*self);
    });
}

QString PointDetailsViewModel::calculateString(const PositionFix &fix, const Format &format, double lat,
                                               double lng) const
{
    const double meters = haversineDistance(fix.latitude, fix.longitude, lat, lng);
    const DistanceUnit unit = settingsViewModel ? settingsViewModel->distanceUnit() : DistanceUnit::kilometers;
    // Kilometres are the fallback, also when no settings view model is set. The factors convert
    // from metres: 5000 m becomes 5.0 km or 2.7 nautical miles.
    double value = meters / 1000;
    if (unit == DistanceUnit::nauticalMiles)
        value = meters * 5.39957e-4;
    else if (unit == DistanceUnit::miles)
        value = meters * 6.21371e-4;
    // The unrounded value picks the format: 99.96 gives "100.0", while 100.4 gives "100".
    const QString number = value >= 100 ? QString::number(roundHalfAwayFromZero(value), 'f', 0)
                                        : QString::number(roundHalfAwayFromZero(value * 10) / 10, 'f', 1);
    const QString code = compassDirection(initialBearing(fix.latitude, fix.longitude, lat, lng));
    return format ? format(number, unitLabel(unit), code) : number;
}

QString PointDetailsViewModel::compassDirection(double bearing)
{
    static const std::array<const char *, 8> kCodes{"n", "ne", "e", "se", "s", "sw", "w", "nw"};
    if (!std::isfinite(bearing))
        return QLatin1String(kCodes[0]);
    // fmod keeps the sign of its input, so -90 stays -90 and becomes 270 below.
    double b = std::fmod(bearing, 360.0);
    if (b < 0)
        b += 360;
    // Adding half a sector centres each code on its direction: 45 gives 67.5 / 45, index 1, "ne".
    // For 350 the result is 8, which the mask wraps to 0, "n".
    const int index = int((std::fmod(b + 360, 360.0) + 22.5) / 45) & 7;
    return QLatin1String(kCodes[std::size_t(index)]);
}

}  // namespace qf
