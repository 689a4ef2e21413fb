// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/value_notifier.h"

#include <QLatin1String>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

namespace qf {

class KeyValueStore;

// Whether the first-launch disclaimer card shows. Life cycle: hidden until the stored flag has
// been read; then showing when the store holds no true "alreadyLaunched"; hidden for good once
// the flag was true at start or the acknowledgement has been written. Emits changed() whenever
// isVisible() changes. Main thread only.
class DisclaimerViewModel final : public QObject {
    Q_OBJECT
public:
    // Written only by acceptDisclaimer and never removed.
    static constexpr QLatin1String kAlreadyLaunchedKey{"alreadyLaunched"};

    // Resolves to the store once it can be used; none counts as a store that cannot be read
    // or written.
    using StoreReady = std::function<QCoro::Task<KeyValueStore *>()>;

    // Starts reading the flag without waiting for it.
    explicit DisclaimerViewModel(StoreReady storeReady, QObject *parent = nullptr);
    ~DisclaimerViewModel() override;

    bool isVisible() const { return m_visible; }

    // Writes the acknowledgement and then hides the card. A write that fails leaves the card
    // showing, so that the next press tries again.
    QCoro::Task<void> acceptDisclaimer();

    // Keeps visible equal to isVisible() from now on, for consumers that take a plain notifier
    // (the map view model). visible must outlive this object.
    void feedVisibility(ValueNotifier<bool> &visible);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> checkFirstLaunch();
    void setVisible(bool visible);

    StoreReady m_storeReady;
    bool m_visible = false;
};

}  // namespace qf
