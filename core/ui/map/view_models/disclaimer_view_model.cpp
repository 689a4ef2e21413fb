// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/disclaimer_view_model.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/utils/key_value_store.h"

#include <QDebug>
#include <QPointer>

namespace qf {

// Shows the first-launch card until its acknowledgement has been stored. Construction starts
// checkFirstLaunch, which waits for the store and reveals the card if the flag is not set;
// acceptDisclaimer waits for the same store, writes the flag and hides the card. Both go through
// setVisible, whose changed() also drives the notifier given to feedVisibility.
DisclaimerViewModel::DisclaimerViewModel(StoreReady storeReady, QObject *parent)
    : QObject(parent), m_storeReady(std::move(storeReady))
{
    startDetached(checkFirstLaunch());
}

DisclaimerViewModel::~DisclaimerViewModel() = default;

QCoro::Task<void> DisclaimerViewModel::checkFirstLaunch()
{
    QPointer<DisclaimerViewModel> self(this);
    KeyValueStore *store = nullptr;
    if (m_storeReady)
        store = co_await m_storeReady();
    // The view model may have been destroyed during the wait, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    // A value of another type reads as none: the card shows rather than being skipped.
    const bool accepted = store && store->getBool(kAlreadyLaunchedKey).value_or(false);
    if (!accepted)
        setVisible(true);
}

QCoro::Task<void> DisclaimerViewModel::acceptDisclaimer()
{
    QPointer<DisclaimerViewModel> self(this);
    KeyValueStore *store = nullptr;
    if (m_storeReady)
        store = co_await m_storeReady();
    // Written even when the view model went meanwhile: the user did acknowledge.
    if (!store || !store->setBool(kAlreadyLaunchedKey, true)) {
        qWarning().noquote() << "disclaimer: could not store the acknowledgement";
        co_return;
    }
    if (self)
        setVisible(false);
}

void DisclaimerViewModel::feedVisibility(ValueNotifier<bool> &visible)
{
    // Sets the present value first, because changed() reports later changes only.
    visible.setValue(m_visible);
    connect(this, &DisclaimerViewModel::changed, this, [this, &visible] { visible.setValue(m_visible); });
}

void DisclaimerViewModel::setVisible(bool visible)
{
    // Keeps changed() to real transitions, so a second acknowledgement does not notify again.
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT changed();
}

}  // namespace qf
