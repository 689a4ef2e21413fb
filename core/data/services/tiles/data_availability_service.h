// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/content/date_picker_config.h"

#include <QDateTime>
#include <QNetworkAccessManager>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qf {

class Clock;

// Finds the newest date of a layer and source whose zoom-0 tile the upstream really has, by
// asking the local tile proxy for each candidate of the date window from its end backwards.
// Keeps no state; stale answers are the caller's to drop.
class DataAvailabilityService {
public:
    // port() reads the proxy's current port, none while it is stopped.
    DataAvailabilityService(std::function<std::optional<int>()> port, Clock &clock);

    QCoro::Task<std::optional<QDateTime>> findMostRecentAvailable(DatePickerConfig config, QString layerKey,
                                                                  std::optional<QString> source);

private:
    QCoro::Task<bool> tileExists(const QString &url);

    std::function<std::optional<int>()> m_port;
    Clock &m_clock;
    QNetworkAccessManager m_nam;
};

}  // namespace qf
