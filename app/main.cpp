// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include "app/data/services/desktop_share_sink.h"
#include "app/ui/notices/store_recovered_notice.h"
#include "app/ui/map/desktop_map_container.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/tiles/tile_proxy_service.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/map/annotation_view_model.h"
#include "core/ui/map/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/map/map_view_model.h"
#include "core/ui/map/reticle_view_model.h"
#include "core/ui/map/route_view_model.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/build_settings.h"
#include "core/utils/clock.h"
#include "core/utils/sqlite_key_value_store.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QStackedLayout>
#include <QSysInfo>
#include <QWidget>

#include <memory>

namespace qf::app {

namespace {

// The first root: the chart screen over the tile proxy, the settings and the map view model,
// until the start-up sequence brings the application root. Members are in dependency order;
// the screen is a child widget and goes first, in the destructor.
class ChartRoot final : public QWidget {
public:
    explicit ChartRoot(KeyValueStore &store)
        : m_store(store),
          m_settings(m_store),
          m_annotations(m_store),
          m_routes(m_annotations, [this](int n) { return pointName(n); }, m_settings, m_store, m_clock),
          m_reticle(m_clock),
          m_disclaimer([this]() -> QCoro::Task<KeyValueStore *> { co_return &m_store; }),
          m_proxy(&m_lifecycle, m_clock),
          m_mapViewModel(MapViewModelArgs{
              m_annotations, m_disclaimerVisible, [this](int n) { return pointName(n); }, m_proxy.inFlightNotifier,
              {}, {}, {}, {}, {}, m_proxy.portNotifier, m_reticle, m_routes, m_settings,
              [this]() -> QCoro::Task<KeyValueStore *> { co_return &m_store; }, m_lifecycle, m_clock})
    {
        setObjectName(QStringLiteral("appRoot"));
        m_disclaimer.feedVisibility(m_disclaimerVisible);
        m_lifecycle.followApplication(qGuiApp);
        m_scope = new LocalizationScope(this, QLocale::system().uiLanguages());
        MapContainer::desktopMapBuilder = DesktopMapContainer::builder();
        auto *layout = new QStackedLayout(this);
        m_screen = new MapScreen({m_mapViewModel, m_settings, m_proxy.inFlightNotifier, m_disclaimer}, this);
        layout->addWidget(m_screen);
        startProxy();
    }

    ~ChartRoot() override { delete m_screen; }

private:
    QString pointName(int number) const { return m_scope->localizations().pointDefaultName(number); }

    void startProxy()
    {
        [](QPointer<ChartRoot> self) -> QCoro::Task<void> {
            try {
                co_await self->m_proxy.start();
            } catch (const std::exception &e) {
                qWarning().noquote() << "tile proxy: could not start:" << e.what();
            }
            if (self)
                self->m_proxy.startHealthCheck();
        }(QPointer<ChartRoot>(this));
    }

    Clock &m_clock = Clock::system();
    AppLifecycle m_lifecycle;
    KeyValueStore &m_store;
    SettingsViewModel m_settings;
    AnnotationViewModel m_annotations;
    RouteViewModel m_routes;
    ReticleViewModel m_reticle;
    ValueNotifier<bool> m_disclaimerVisible{false};
    DisclaimerViewModel m_disclaimer;
    TileProxyService m_proxy;
    MapViewModel m_mapViewModel;
    LocalizationScope *m_scope = nullptr;  // child
    MapScreen *m_screen = nullptr;         // child
};

}  // namespace

void appMain(LaunchContext context)
{
    // The process's key-value store: it outlives every screen and the telemetry queue.
    static std::optional<SqliteKeyValueStore::Recovery> storeRecovery;
    static const std::unique_ptr<KeyValueStore> store = SqliteKeyValueStore::openDefault(&storeRecovery);
    TelemetryConfig telemetry;
    telemetry.endpoint = QUrl(QString::fromUtf8(build::kTelemetryEndpoint));
    telemetry.credential = QByteArray(build::kTelemetryCredential);
    telemetry.locale = QLocale::system().name();
    telemetry.osVersion = QSysInfo::productVersion();
    telemetry.versionInfo = [] {
        return std::optional(std::pair{QString::fromLatin1(build::kVersion), QString::fromLatin1(build::kBuildNumber)});
    };
    telemetry.store = store.get();
    startDetached(TelemetryService::init(telemetry));
    ShareService::sink = desktopShareSink();
    auto *root = new ChartRoot(*store);
    context.showRoot(root);
    if (storeRecovery)
        desktop::showStoreRecoveredNotice(root);
}

}  // namespace qf::app
