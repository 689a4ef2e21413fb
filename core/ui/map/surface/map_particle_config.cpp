// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/map_particle_config.h"

namespace qf {

// Copies the particle constants into a JSON object, which MapBasemapConfig::toBootJson places
// under "particles". Each key repeats the name of its constant by hand, so a new constant reaches
// the page only when it gets an entry here, and renaming one leaves the key as it was.
OrderedJson MapParticleConfig::toBootJson()
{
    using C = MapParticleConfig;
    return OrderedJson::object({
        {QStringLiteral("particleCount"), C::particleCount},
        {QStringLiteral("speedFactor"), C::speedFactor},
        {QStringLiteral("referenceZoom"), C::referenceZoom},
        {QStringLiteral("minAge"), C::minAge},
        {QStringLiteral("maxAge"), C::maxAge},
        {QStringLiteral("tailLength"), C::tailLength},
        {QStringLiteral("tailStride"), C::tailStride},
        {QStringLiteral("globeFadeInStart"), C::globeFadeInStart},
        {QStringLiteral("globeFadeInEnd"), C::globeFadeInEnd},
        {QStringLiteral("fadeOutStart"), C::fadeOutStart},
        {QStringLiteral("fadeOutEnd"), C::fadeOutEnd},
        {QStringLiteral("numAlphaBuckets"), C::numAlphaBuckets},
    });
}

}  // namespace qf
