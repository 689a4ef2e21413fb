// Vessel icons and the layers of the app's GeoJSON sources: marked points, routes, the route
// being built, the track, the course and navigation lines and AIS vessels.
function makeVesselIcon(selected) {
  var size = 60;
  var canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  var context = canvas.getContext('2d');
  context.translate(size / 2, size / 2);
  context.beginPath();
  context.moveTo(0, -22);
  context.lineTo(16, 20);
  context.lineTo(0, 12);
  context.lineTo(-16, 20);
  context.closePath();
  context.lineWidth = 3;
  context.lineJoin = 'round';
  context.strokeStyle = selected ? '#fff' : 'rgba(0,0,0,0.35)';
  context.fillStyle = selected ? '#000' : '#dedede';
  context.stroke();
  context.fill();
  return context.getImageData(0, 0, size, size);
}

function roundLine() {
  return { 'line-cap': 'round', 'line-join': 'round' };
}

function overlayGroups() {
  var e = overlayExpr;
  return [
    { source: layerIds.annotationSource, layers: [
      { id: layerIds.annotationLayerBottom, type: 'circle',
        paint: { 'circle-radius': e.annotationBottomRadius, 'circle-color': e.annotationSelectedColor } },
      { id: layerIds.annotationLayerTop, type: 'circle',
        paint: { 'circle-radius': e.annotationTopRadius, 'circle-color': e.annotationUnselectedColor } },
      { id: layerIds.annotationLayerLabel, type: 'symbol',
        layout: { 'text-field': ['get', 'title'], 'text-offset': [0, 1.4], 'text-size': e.annotationLabelSize,
          'text-allow-overlap': false },
        paint: { 'text-color': '#000', 'text-halo-color': '#fff', 'text-halo-width': 2,
          'text-opacity': e.annotationLabelOpacity } }
    ] },
    { source: layerIds.routeSource, layers: [
      { id: layerIds.routeLayerHit, type: 'line',
        paint: { 'line-color': '#000', 'line-opacity': 0.01, 'line-width': e.routeHitWidth } },
      { id: layerIds.routeLayerOutline, type: 'line', layout: roundLine(),
        paint: { 'line-color': e.routeOutlineColor, 'line-opacity': 0.8, 'line-width': e.routeOutlineWidth } },
      { id: layerIds.routeLayerCore, type: 'line', layout: roundLine(),
        paint: { 'line-color': e.routeCoreColor, 'line-width': e.routeCoreWidth } },
      { id: layerIds.routeLayerLabel, type: 'symbol', minzoom: 6,
        layout: { 'symbol-placement': 'line-center', 'text-field': e.routeLabelField, 'text-size': e.routeLabelSize },
        paint: { 'text-color': '#fff', 'text-halo-color': '#000', 'text-halo-width': 1.5 } }
    ] },
    { source: layerIds.routeBuilderSource, layers: [
      { id: layerIds.routeBuilderLayer, type: 'line', layout: roundLine(),
        paint: { 'line-color': '#fff', 'line-width': 2, 'line-opacity': 0.9, 'line-dasharray': [2, 3] } }
    ] },
    { source: layerIds.breadcrumbSource, lineMetrics: true, layers: [
      { id: layerIds.breadcrumbLayerBg, type: 'line', maxzoom: 14, layout: roundLine(),
        paint: { 'line-color': '#fff', 'line-width': zoomRamp('linear', [4, 0.5, 11, 1.1]) } },
      { id: layerIds.breadcrumbLayerFg, type: 'line', maxzoom: 14, layout: roundLine(),
        paint: { 'line-color': '#000', 'line-dasharray': [4, 6], 'line-width': zoomRamp('linear', [4, 0.01, 11, 1.1]) } }
    ] },
    { source: layerIds.courseSource, lineMetrics: true, layers: [
      { id: layerIds.courseLayerOutline, type: 'line', layout: roundLine(),
        paint: { 'line-color': '#fff', 'line-width': zoomRamp('linear', [5, 0.5, 11, 4]) } },
      { id: layerIds.courseLayerCore, type: 'line', layout: roundLine(),
        paint: { 'line-color': '#000', 'line-width': zoomRamp('linear', [5, 0.5, 11, 2.5]) } }
    ] },
    { source: layerIds.navigationSource, layers: [
      { id: layerIds.navigationLayerOutline, type: 'line', layout: roundLine(),
        paint: { 'line-color': '#9e9e9e', 'line-opacity': 0.8, 'line-width': zoomRamp('linear', [5, 2, 11, 6]) } },
      { id: layerIds.navigationLayerCore, type: 'line', layout: roundLine(),
        paint: { 'line-color': '#fff', 'line-width': zoomRamp('linear', [5, 1, 11, 3.5]) } }
    ] },
    { source: layerIds.aisSource, vesselIcons: true, layers: [
      { id: layerIds.aisLayer, type: 'symbol',
        layout: {
          'icon-image': ['case', ['get', 'selected'], layerIds.aisIconSelected, layerIds.aisIconDefault],
          'icon-rotate': ['get', 'heading'],
          'icon-rotation-alignment': 'map',
          'icon-allow-overlap': true,
          'icon-size': zoomRamp('linear', [3, 0.15, 17, 0.6])
        } }
    ] }
  ];
}

function ensureVesselIcons() {
  if (!map.hasImage(layerIds.aisIconSelected)) map.addImage(layerIds.aisIconSelected, makeVesselIcon(true));
  if (!map.hasImage(layerIds.aisIconDefault)) map.addImage(layerIds.aisIconDefault, makeVesselIcon(false));
}

function ensureOverlayLayers() {
  overlayGroups().forEach(function (group) {
    if (map.getSource(group.source)) return;
    if (group.vesselIcons) ensureVesselIcons();
    var source = { type: 'geojson', data: { type: 'FeatureCollection', features: [] } };
    if (group.lineMetrics) source.lineMetrics = true;
    map.addSource(group.source, source);
    group.layers.forEach(function (spec) {
      var layer = { id: spec.id, type: spec.type, source: group.source };
      if (spec.minzoom !== undefined) layer.minzoom = spec.minzoom;
      if (spec.maxzoom !== undefined) layer.maxzoom = spec.maxzoom;
      if (spec.layout) layer.layout = withoutUndefined(spec.layout);
      if (spec.paint) layer.paint = withoutUndefined(spec.paint);
      map.addLayer(layer);
    });
  });
}
