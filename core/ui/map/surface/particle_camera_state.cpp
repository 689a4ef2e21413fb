// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/particle_camera_state.h"

namespace qf {

// Stores the latest camera and its box; only update() emits changed(), so a listener called
// directly from it still reads the previous box.
void ParticleCameraState::update(double bearing, double lat, double lng, double pitch, double zoom)
{
    Q_UNUSED(pitch);
    m_lng = lng;
    m_lat = lat;
    m_zoom = zoom;
    m_bearing = bearing;
    m_hasCamera = true;
    Q_EMIT changed();
}

void ParticleCameraState::updateBounds(double north, double east, double south, double west)
{
    m_south = south;
    m_north = north;
    const bool wraps = west <= east && (m_lng < west || m_lng > east);
    // With the centre at 179, west -170 and east 170 are stored as 170 and -170.
    m_west = wraps ? east : west;
    m_east = wraps ? west : east;
    m_hasBounds = true;
}

}  // namespace qf
