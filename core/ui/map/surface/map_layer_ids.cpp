// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/map_layer_ids.h"

#include <utility>

namespace qf {

// Turns the id constants into a JSON object, which MapBasemapConfig::toBootJson places under
// "layerIds", so that page and app take their ids from the same constants.
OrderedJson MapLayerIds::toBootJson()
{
    using Ids = MapLayerIds;
    // C++ cannot list a struct's members, so the keys repeat their names by hand: a new id reaches
    // the page only once it has a row here. The key is the member name and not the id text;
    // "aisIconSelected", for one, stands for "ais-vessel-icon-selected". Changing an id's text
    // needs no edit in this table, while renaming a key changes what the page has to look up.
    static constexpr std::pair<const char *, const char *> kEntries[] = {
        {"annotationSource", Ids::annotationSource},
        {"annotationLayerBottom", Ids::annotationLayerBottom},
        {"annotationLayerTop", Ids::annotationLayerTop},
        {"annotationLayerLabel", Ids::annotationLayerLabel},
        {"navigationSource", Ids::navigationSource},
        {"navigationLayerOutline", Ids::navigationLayerOutline},
        {"navigationLayerCore", Ids::navigationLayerCore},
        {"courseSource", Ids::courseSource},
        {"courseLayerOutline", Ids::courseLayerOutline},
        {"courseLayerCore", Ids::courseLayerCore},
        {"routeSource", Ids::routeSource},
        {"routeLayerHit", Ids::routeLayerHit},
        {"routeLayerOutline", Ids::routeLayerOutline},
        {"routeLayerCore", Ids::routeLayerCore},
        {"routeLayerLabel", Ids::routeLayerLabel},
        {"routeBuilderSource", Ids::routeBuilderSource},
        {"routeBuilderLayer", Ids::routeBuilderLayer},
        {"breadcrumbSource", Ids::breadcrumbSource},
        {"breadcrumbLayerBg", Ids::breadcrumbLayerBg},
        {"breadcrumbLayerFg", Ids::breadcrumbLayerFg},
        {"aisSource", Ids::aisSource},
        {"aisLayer", Ids::aisLayer},
        {"aisIconSelected", Ids::aisIconSelected},
        {"aisIconDefault", Ids::aisIconDefault},
        {"bathymetrySource", Ids::bathymetrySource},
        {"bathymetryLayer", Ids::bathymetryLayer},
        {"depthContourSource", Ids::depthContourSource},
        {"isobaths", Ids::isobaths},
        {"eezSource", Ids::eezSource},
        {"eezLayer", Ids::eezLayer},
        {"eezLabel", Ids::eezLabel},
        {"demSource", Ids::demSource},
        {"countryBoundaries", Ids::countryBoundaries},
        {"dataContourSource", Ids::dataContourSource},
        {"dataContourLayer", Ids::dataContourLayer},
    };
    OrderedJson ids = OrderedJson::object();
    // Rows go in from top to bottom, which gives the object the order of the declarations.
    for (const auto &[key, id] : kEntries)
        ids.insert(QString::fromLatin1(key), OrderedJson(id));
    return ids;
}

}  // namespace qf
