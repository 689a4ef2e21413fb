// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/sharing/auth_service.h"
#include "core/data/services/sharing/backend_api_client.h"
#include "core/data/services/sharing/device_id_service.h"
#include "core/data/services/sharing/membership_service.h"
#include "core/data/services/sharing/team_events_service.h"
#include "core/ui/account/team_share_service.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/utils/key_value_store.h"
#include "core/utils/secure_store.h"
#include "tests/core/data/services/sharing/cloud_test_support.h"
#include "tools/team-fakes/team_fakes.h"

#include <gtest/gtest.h>

#include <memory>

namespace qf::test {

// The stores of one installation; they outlive a Profile, so that a restart can be played.
struct ProfileData {
    // Both stores are handed to a Profile by reference. A second Profile over the same data sees
    // what the first one left behind.
    MemoryKeyValueStore store;
    MemorySecureStore secure;
};

// One running installation: the cloud clients and both item view models over its stores, against
// the fakes. Nothing is signed in at first.
struct Profile {
    // The members are built in the order of their declaration: auth before memberships and
    // backend, which take it, and the share service last. EXPECT is used because the ASSERT macros
    // return from the function, which a constructor does not allow.
    Profile(fakes::TeamFakes &fakes, ProfileData &data, Clock &clock)
        : fakes(fakes), data(data), clock(clock),
          auth(AuthService::Settings{QStringLiteral("us-west-1"), QStringLiteral("offline0000000000000000000"),
                                     QUrl(fakes.identityUrl())},
               data.store, data.secure, clock),
          deviceIds(data.store), memberships(fakes.backendUrl(), auth, deviceIds, data.store, clock),
          backend(auth, clock, fakes.backendUrl()), points(data.store), settings(data.store, QStringLiteral("en_GB")),
          routes(points, [](int n) { return QStringLiteral("Point %1").arg(n); }, settings, data.store, clock),
          share(backend, auth, memberships, data.store, clock)
    {
        EXPECT_TRUE(runVoidTask(auth.init()));
        EXPECT_TRUE(runVoidTask(memberships.init()));
        EXPECT_TRUE(runVoidTask(share.bind(points, routes)));
    }

    void signIn(const QString &email)
    {
        ASSERT_FALSE(settle(auth.startSignIn(email)).error);
        ASSERT_FALSE(settle(auth.submitCode(fakes.lastCode(email.trimmed().toLower()))).error);
        refreshTeams();
    }
    void refreshTeams() { runTask(memberships.refresh()); }
    void sync() { ASSERT_TRUE(runVoidTask(share.sync())); }

    // Takes latitude first but hands the point on with longitude first. The value() call throws
    // when no annotation was made, so the test stops there.
    MapAnnotation mark(double lat, double lng, const QString &title)
    {
        return points.getOrCreateAnnotationAtPoint({lng, lat}, {title, std::nullopt, std::nullopt}).value();
    }
    const MapAnnotation *point(const QString &id) const { return points.annotations().find(id); }
    QStringList pointIds() const
    {
        QStringList out;
        for (const MapAnnotation &a : points.annotations())
            out << a.id;
        return out;
    }
    QStringList routeIds() const
    {
        QStringList out;
        for (const MapRoute &r : routes.routes())
            out << r.id;
        return out;
    }
    // Searches the points first and then the routes, and returns a copy. An empty result means
    // that the item has no sharing record under this local id.
    std::optional<ShareMeta> meta(const QString &localId) const
    {
        for (const auto &[id, m] : share.metas().annotations) {
            if (id == localId)
                return m;
        }
        for (const auto &[id, m] : share.metas().routes) {
            if (id == localId)
                return m;
        }
        return std::nullopt;
    }

    // These three are references owned by the test and must outlive the profile.
    fakes::TeamFakes &fakes;
    ProfileData &data;
    Clock &clock;
    // Keep this order: later members hold on to earlier ones, and destruction runs backwards, so
    // the share service goes first and auth after its users.
    AuthService auth;
    DeviceIdService deviceIds;
    MembershipService memberships;
    BackendApiClient backend;
    AnnotationViewModel points;
    SettingsViewModel settings;
    RouteViewModel routes;
    TeamShareService share;
};

// The fakes on free ports with one clock for both sides.
struct TeamFixture : ::testing::Test {
    FakeClock clock;
    // Takes the clock declared above it, so the two must not change places.
    fakes::TeamFakes fakes{fakes::TeamFakes::Options{3600, false, 0}, clock};

    void SetUp() override { ASSERT_TRUE(fakes.listen()); }
    // Fails a test when the fakes recorded a violation, even if its own checks passed. A derived
    // fixture with its own TearDown has to call this one to keep that check.
    void TearDown() override { EXPECT_EQ(fakes.violations(), QStringList()); }

    // Waits until the backend holds n items of the team.
    bool backendHolds(const QString &orgId, int n)
    {
        return waitUntil([&] { return fakes.sharedCount(orgId) == n; });
    }
    // Lets the sends that hooks started run to their end.
    void settleSends(int ms = 150) { waitUntil([] { return false; }, ms); }
};

}  // namespace qf::test
