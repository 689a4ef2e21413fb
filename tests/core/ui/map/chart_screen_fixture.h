// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/sharing/share_service.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/widgets/app_scale.h"
#include "tests/core/ui/map/map_view_model_fixture.h"

#include <QLabel>

#include <functional>
#include <memory>

namespace qf::test {

// What a chart screen under test stands on: from setUpStage on, a chart screen gets a plain label
// named "hookChart" for its chart, and the disclaimer counts as acknowledged on an earlier launch
// so that its card covers nothing. tearDownStage takes the screen, then the disclaimer, then the
// stand-in and any share sink the test set away.
struct ChartScreenStage {
    void setUpStage(KeyValueStore &store)
    {
        MapContainer::desktopMapBuilder = [](const MapContainerContext &, QWidget *parent) {
            auto *chart = new QLabel(parent);
            chart->setObjectName(QStringLiteral("hookChart"));
            return chart;
        };
        store.setBool(DisclaimerViewModel::kAlreadyLaunchedKey, true);
        disclaimer = std::make_unique<DisclaimerViewModel>([&store]() -> QCoro::Task<KeyValueStore *> { co_return &store; });
    }
    // Shows a new chart screen over context at the scale the body size gives; returns the scope
    // of its catalogue.
    LocalizationScope *showChartScreen(const MapScreenContext &context, double bodySize, const QString &locale,
                                       QSize size)
    {
        screen = std::make_unique<MapScreen>(context);
        screen->setProperty(ScaleContext::kBodyFontSizeProperty, bodySize);
        auto *scope = new LocalizationScope(screen.get(), {locale});
        screen->resize(size);
        screen->show();
        return scope;
    }
    void tearDownStage()
    {
        screen.reset();
        disclaimer.reset();
        MapContainer::desktopMapBuilder = {};
        ShareService::sink = {};
    }

    std::unique_ptr<DisclaimerViewModel> disclaimer;
    std::unique_ptr<MapScreen> screen;
};

// The real chart screen, 800 by 600, over a stand-in chart named "hookChart", with the
// disclaimer acknowledged on an earlier launch so that its card covers nothing. The body size
// gives the scale: 14 / 0.85 makes the factor exactly 1, so design sizes read as logical pixels.
class ChartScreenFixture : public MapViewModelFixture, protected ChartScreenStage {
protected:
    void showScreen(double bodySize = 14 / 0.85, const QString &locale = QStringLiteral("en-US"),
                    const std::function<void(MapScreenContext &)> &adjust = {})
    {
        create();
        vm->setSurface(&surface);
        setUpStage(store);
        MapScreenContext context{*vm, settings, inFlight, *disclaimer, {}};
        if (adjust)
            adjust(context);
        scope = showChartScreen(context, bodySize, locale, QSize(800, 600));
    }
    void TearDown() override { tearDownStage(); }

    LocalizationScope *scope = nullptr;
};

}  // namespace qf::test
