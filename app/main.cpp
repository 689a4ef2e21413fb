// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include "app/data/services/desktop_share_sink.h"
#include "app/desktop_updater.h"
#include "app/ui/notices/store_recovered_notice.h"
#include "core/data/services/sharing/share_service.h"
#include "app/ui/map/desktop_map_container.h"
#include "app/ui/navigation/quillfin_app.h"
#include "core/data/services/app/review_service.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/location/qt_location_platform.h"
#include "core/data/services/sharing/auth_service.h"
#include "core/data/services/sharing/backend_api_client.h"
#include "core/data/services/sharing/device_id_service.h"
#include "core/data/services/sharing/membership_service.h"
#include "core/data/services/sharing/team_events_service.h"
#include "core/ui/account/account_view_model.h"
#include "core/ui/account/team_share_service.h"
#include "core/data/services/tiles/tile_proxy_service.h"
#include "core/ui/map/map_container.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/build_settings.h"
#include "core/utils/clock.h"
#include "core/utils/secure_store.h"
#include "core/utils/sqlite_key_value_store.h"

#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QSysInfo>

#include <memory>

namespace qf::app {

namespace {

// Builds the application's services in a fixed order, connects them through callbacks, shows the
// root widget and later takes it all down again. appMain starts the start-up coroutine, which
// stores what it makes in one process-wide AppServices object; appShutdown moves that object out
// and frees its parts. Services receive references to earlier ones, so the creation order is also
// the dependency order. The key-value store lives apart from them in its own static. A start-up
// ended by the updater makes no root and leaves the later services null.
Q_LOGGING_CATEGORY(lcStartup, "quillfin.startup")

// What the start-up makes, in creation order; appShutdown frees it in reverse.
struct AppServices {
    // Declared first and so destroyed last: the tile server is given a pointer to it.
    AppLifecycle lifecycle;
    std::unique_ptr<UpdateBackend> updater;
    std::unique_ptr<TileProxyService> tileServer;
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<DeviceIdService> deviceIds;
    std::unique_ptr<MembershipService> memberships;
    std::unique_ptr<BackendApiClient> backend;
    std::unique_ptr<TeamShareService> teamShare;
    std::unique_ptr<TeamEventsService> teamEvents;
    std::unique_ptr<AccountViewModel> account;
    std::unique_ptr<QtLocationPlatform> locationPlatform;
};

std::unique_ptr<AppServices> &services()
{
    // This static is constructed before the key-value store and would be destroyed after it at
    // process exit. appShutdown empties it earlier, so the services go while the store still
    // exists.
    static std::unique_ptr<AppServices> s;
    return s;
}

AppServices &ensureServices()
{
    if (!services()) {
        services() = std::make_unique<AppServices>();
        // qGuiApp is null until the application object exists, so the first call must come after
        // its construction.
        services()->lifecycle.followApplication(qGuiApp);
    }
    return *services();
}

// The process's key-value store: it outlives every service and the telemetry queue.
// Set when the store file was damaged and what could be read was carried over; the user is told
// once the window is up.
std::optional<SqliteKeyValueStore::Recovery> &storeRecovery()
{
    // Filled through the pointer processStore() passes when it opens the store, so it tells
    // nothing before that first call.
    static std::optional<SqliteKeyValueStore::Recovery> recovery;
    return recovery;
}

KeyValueStore &processStore()
{
    // Opened once, on the first call. The initialiser calls storeRecovery(), so that static is
    // constructed earlier and outlives the store.
    static const std::unique_ptr<KeyValueStore> store = SqliteKeyValueStore::openDefault(&storeRecovery());
    return *store;
}

TelemetryConfig telemetryConfig()
{
    TelemetryConfig telemetry;
    telemetry.endpoint = QUrl(QString::fromUtf8(build::kTelemetryEndpoint));
    telemetry.credential = QByteArray(build::kTelemetryCredential);
    telemetry.locale = QLocale::system().name();
    telemetry.osVersion = QSysInfo::productVersion();
    telemetry.versionInfo = [] {
        return std::optional(std::pair{QString::fromLatin1(build::kVersion), QString::fromLatin1(build::kBuildNumber)});
    };
    telemetry.store = &processStore();
    return telemetry;
}

// Debug output in the "quillfin.startup" category; the number and text have no effect on the
// start-up.
void step(int n, const char *what) { qCDebug(lcStartup).noquote() << QStringLiteral("step %1: %2").arg(n).arg(QLatin1String(what)); }

// The context is taken by value because the coroutine goes on after appMain has returned.
QCoro::Task<void> runStartup(LaunchContext context)
{
    Clock &clock = Clock::system();
    AppServices &s = ensureServices();

    step(1, "interface bindings");
    ShareService::sink = desktopShareSink();

    step(2, "telemetry");
    co_await TelemetryService::init(telemetryConfig());

    step(3, "desktop updater");
    // Stored before it is used: the updater keeps a reference to the backend in a background task
    // that can outlast the call below.
    s.updater = UpdateBackend::platform();
    const bool goOn = co_await initDesktopUpdater(
        context.arguments, {*s.updater, QString::fromUtf8(build::kUpdateFeedUrl), context.exit});
    // A hook run ends here, before any window content exists; showRoot is not called.
    if (!goOn)
        co_return;

    step(4, "system back action (none on the desktop)");

    step(5, "desktop map builder");
    MapContainer::desktopMapBuilder = DesktopMapContainer::builder();

    step(6, "date formatting data (loaded on demand)");

    step(7, "local tile server");
    // The call creates the server if nothing asked for it earlier, and the root below is given the
    // same instance.
    localTileServer().startHealthCheck();

    step(8, "identity and memberships");
    s.secureStore = std::make_unique<KeychainSecureStore>(QStringLiteral("Quillfin Helmdeck"));
    // Each constructor dereferences services made above it, so moving a line up would dereference
    // a null pointer.
    s.auth = std::make_unique<AuthService>(AuthService::Settings::configured(), processStore(), *s.secureStore, clock);
    s.deviceIds = std::make_unique<DeviceIdService>(processStore());
    s.memberships = std::make_unique<MembershipService>(BackendApiClient::configuredBaseUrl(), *s.auth, *s.deviceIds,
                                                        processStore(), clock);

    step(9, "identity and membership init");
    // Awaited one after the other: memberships are initialised only once the identity is, and the
    // backend and team services are not built before both are done.
    co_await s.auth->init();
    co_await s.memberships->init();

    step(10, "backend and team services");
    s.backend = std::make_unique<BackendApiClient>(*s.auth, clock);
    s.teamShare = std::make_unique<TeamShareService>(*s.backend, *s.auth, *s.memberships, processStore(), clock);
    s.teamEvents = std::make_unique<TeamEventsService>(TeamEventsService::Settings::configured(), *s.auth, *s.deviceIds,
                                                       *s.memberships, clock);
    // The callbacks below capture these plain pointers, which stay valid until appShutdown frees
    // the services.
    TeamShareService *teamShare = s.teamShare.get();
    TeamEventsService *teamEvents = s.teamEvents.get();
    // Team events are freed before the team share, so this callback does not outlive its target.
    s.teamEvents->onShareSync = [teamShare] { return teamShare->sync(); };

    step(11, "review service");
    ReviewService::installShared(
        std::make_unique<ReviewService>(processStore(), clock, ReviewPrompt::createPlatformPrompt()));
    // Detached, so recording the session does not hold up the window.
    startDetached(ReviewService::shared()->recordSession());
    ReviewService::shared()->isEligible = [] { return true; };

    step(12, "account view model");
    s.account = std::make_unique<AccountViewModel>(*s.backend, *s.auth, *s.memberships,
                                                   [teamShare, teamEvents]() -> QCoro::Task<void> {
                                                       // The events refresh starts only after the share
                                                       // sync has finished, and not at all if the sync
                                                       // throws.
                                                       co_await teamShare->sync();
                                                       co_await teamEvents->refresh();
                                                   });
    AccountViewModel *account = s.account.get();

    step(13, "membership changes");
    // Set only now because it needs the account view model, which is made after the team events.
    s.teamEvents->onMembershipChange = [account] { return account->applyRemoteMembershipChange(); };

    step(14, "account refresh");
    // Runs beside the remaining steps, so the root may be shown before the refresh has finished.
    startDetached(s.account->refresh());

    step(15, "application root");
    s.locationPlatform = std::make_unique<QtLocationPlatform>();
    // Created without an owner; showRoot hands it to the window. It holds references and callbacks
    // into the services, so it must be gone before appShutdown runs.
    auto *root = new QuillfinApp(QuillfinAppDeps{
        processStore(),
        localTileServer(),
        *s.locationPlatform,
        s.lifecycle,
        clock,
        SharingHooks{
            [teamShare](AnnotationViewModel &points, RouteViewModel &routes) { return teamShare->bind(points, routes); },
            [teamShare] { return teamShare->sync(); },
            [teamShare] { return teamShare->canShare(); },
            [teamEvents] { return teamEvents->refresh(); },
            [account] { return account->applyRemoteMembershipChange(); },
        },
        context.channels,
        context.arguments,
        {},
        account,
    });
    context.showRoot(root);
    if (storeRecovery())
        desktop::showStoreRecoveredNotice(root);
}

}  // namespace

TileProxyService &localTileServer()
{
    AppServices &s = ensureServices();
    // Made on demand, so the host may call this before the start-up reaches its tile server step.
    // After appShutdown a call would build a new set of services.
    if (!s.tileServer)
        s.tileServer = std::make_unique<TileProxyService>(&s.lifecycle, Clock::system());
    return *s.tileServer;
}

void appMain(LaunchContext context)
{
    // Calling an empty std::function throws, so a missing exit becomes one that does nothing and
    // the updater can call it unchecked.
    if (!context.exit)
        context.exit = [](int) {};
    startDetached(runStartup(std::move(context)));
}

void appShutdown()
{
    // The shared service is null when the start-up ended before step 11, as in a hook run.
    if (ReviewService::shared())
        ReviewService::shared()->isEligible = nullptr;
    MapContainer::desktopMapBuilder = nullptr;
    // Moved out first, so the process-wide holder is already empty during the teardown and a
    // second call returns at the check below.
    std::unique_ptr<AppServices> s = std::move(services());
    if (!s)
        return;
    // Users go before what they use: memberships, for example, before the device ids and auth they
    // were given. The lifecycle goes last, with the struct itself.
    s->locationPlatform.reset();
    s->account.reset();
    s->teamEvents.reset();
    s->teamShare.reset();
    s->backend.reset();
    s->memberships.reset();
    s->deviceIds.reset();
    s->auth.reset();
    s->secureStore.reset();
    s->tileServer.reset();
    s->updater.reset();
}

}  // namespace qf::app
