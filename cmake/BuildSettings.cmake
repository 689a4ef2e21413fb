# Every endpoint and credential the application uses. The defaults are the offline configuration:
# every service on loopback, served by tools/sample-upstream and the test fakes. A release build
# passes real values with -D or with -C <settings file kept outside the repository>.

set(QF_SAMPLE_UPSTREAM_PORT "47100" CACHE STRING "Port of tools/sample-upstream in the offline configuration")
set(_up "http://127.0.0.1:${QF_SAMPLE_UPSTREAM_PORT}")

macro(qf_setting name default doc)
  set(${name} "${default}" CACHE STRING "${doc}")
endmacro()

# Upstream tile hosts, one per data set (origin, optionally with a path prefix; no trailing "/").
qf_setting(QF_HOST_TEMPERATURE "${_up}/sst" "Daily temperature composites")
qf_setting(QF_HOST_CHLOROPHYLL "${_up}/chl" "Daily chlorophyll composites")
qf_setting(QF_HOST_GOES_EAST "${_up}/goes-east" "Hourly geostationary temperature, eastern satellite")
qf_setting(QF_HOST_GOES_WEST "${_up}/goes-west" "Hourly geostationary temperature, western satellite")
qf_setting(QF_HOST_VISIBILITY "${_up}/visibility" "Dive visibility")
qf_setting(QF_HOST_SEA_LEVEL "${_up}/ssh" "Sea-surface height anomaly")
qf_setting(QF_HOST_MIXED_LAYER "${_up}/mld" "Mixed-layer depth")
qf_setting(QF_HOST_SALINITY_RTOFS "${_up}/sss-rtofs" "Sea-surface salinity of the RTOFS source")
qf_setting(QF_HOST_SALINITY "${_up}/sss" "Sea-surface salinity of every other source")
qf_setting(QF_HOST_OXYGEN "${_up}/oxygen" "Dissolved oxygen")
qf_setting(QF_HOST_CURRENTS "${_up}/currents" "Current velocities")
qf_setting(QF_HOST_AGGREGATION "${_up}/aggregation" "Predator-aggregation index")
qf_setting(QF_HOST_TERRAIN "${_up}/terrain" "Terrain-RGB elevation tiles")
qf_setting(QF_HOST_IMAGERY "${_up}/imagery" "True-colour satellite imagery")
qf_setting(QF_HOST_CONTOUR_API "${_up}/contour-api" "Contour vector tiles per imagery product")
qf_setting(QF_HOST_BATHYMETRY "${_up}/bathymetry" "Bathymetry raster tiles")
qf_setting(QF_HOST_DEPTH_CONTOURS "${_up}/depth-contours" "Depth-contour vector tiles")

# Map vendor.
qf_setting(QF_MAP_CDN_HOST "${_up}/cdn" "Content network that serves the map library")
qf_setting(QF_MAP_API_HOST "${_up}/vendor" "Vendor vector-tile service (zone lines)")
qf_setting(QF_MAP_ACCESS_TOKEN "pk.offline000000000000000000000000000000000000000000000000000000000000.offline00000000000000" "Vendor public access token")
qf_setting(QF_MAP_STYLE_URI "${_up}/style/base.json" "Base map style")
qf_setting(QF_MAP_EEZ_TILESET "offline.eez" "Vendor tileset id of the zone lines")

# Marine weather.
qf_setting(QF_WEATHER_POINT_HOST "${_up}/weather" "Point forecast service")
qf_setting(QF_WEATHER_ZONE_HOST "${_up}/zones" "Marine reference-map service")
qf_setting(QF_WEATHER_TEXT_HOST "${_up}/forecasts" "Offshore text forecast files")

# Cloud account and sharing.
qf_setting(QF_IDENTITY_REGION "us-west-1" "Identity user-pool region")
# The offline configuration points them at tools/team-fakes.
set(QF_TEAM_FAKES_IDENTITY_PORT "47110" CACHE STRING "Identity port of tools/team-fakes in the offline configuration")
set(QF_TEAM_FAKES_BACKEND_PORT "47111" CACHE STRING "Backend port of tools/team-fakes in the offline configuration")
set(QF_TEAM_FAKES_REALTIME_PORT "47112" CACHE STRING "Realtime port of tools/team-fakes in the offline configuration")
qf_setting(QF_IDENTITY_ENDPOINT "http://127.0.0.1:${QF_TEAM_FAKES_IDENTITY_PORT}/" "Identity user-pool endpoint (empty: the region's public endpoint)")
qf_setting(QF_IDENTITY_CLIENT_ID "offline0000000000000000000" "Identity app client identifier (26 lower-case letters and digits)")
qf_setting(QF_BACKEND_BASE_URL "http://127.0.0.1:${QF_TEAM_FAKES_BACKEND_PORT}" "Team-sharing backend base URL (https, no trailing \"/\")")
qf_setting(QF_EVENTS_API_HOST "127.0.0.1:${QF_TEAM_FAKES_REALTIME_PORT}" "Realtime events API host")
qf_setting(QF_EVENTS_REALTIME_URL "ws://127.0.0.1:${QF_TEAM_FAKES_REALTIME_PORT}/event/realtime" "Realtime WebSocket URL (wss://; ws:// only on loopback; empty: derived from the API host)")

# Telemetry, updates, the maker's pages.
qf_setting(QF_TELEMETRY_ENDPOINT "http://127.0.0.1:47102/otlp/v1/traces" "Trace collector export URL")
qf_setting(QF_TELEMETRY_CREDENTIAL "" "Collector Basic credential (the Base64 text after \"Basic \"); empty: nothing is exported")
qf_setting(QF_UPDATE_FEED_URL "" "Self-update feed base URL (https)")
qf_setting(QF_SUPPORT_EMAIL "support@example.invalid" "Support e-mail address")
qf_setting(QF_WEBSITE_URL "https://example.invalid" "The maker's web site")
qf_setting(QF_CREDIT_LABEL "Quillfin" "The maker's credit label on the chart")
qf_setting(QF_BUILD_NUMBER "1" "Build number shown beside the version")
qf_setting(QF_EXPERIMENTAL_PHRASE "marigold lanterns driftwoods" "Title that switches experimental features on")

# The offline configuration blocks every non-loopback request of the chart's web view.
option(QF_OFFLINE "Block every non-loopback request of the web view" ON)

if(QF_OFFLINE)
  set(QF_OFFLINE_INT true)
else()
  set(QF_OFFLINE_INT false)
endif()
configure_file(${CMAKE_SOURCE_DIR}/core/utils/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/core/utils/build_settings.h @ONLY)
