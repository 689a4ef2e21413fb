// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"

#include <QSet>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>

namespace qf {

// Lets a web view reach only loopback addresses and data:, qrc:, blob: and about: URLs.
// The map library calls its vendor's hosts on its own; in tests and in the offline
// configuration nothing may leave the machine.
class QF_APP_EXPORT LoopbackRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit LoopbackRequestInterceptor(QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    static bool isAllowed(const QUrl &url);
    int blockedCount() const { return m_blocked.load(); }

private:
    std::atomic<int> m_blocked{0};
};

}  // namespace qf
