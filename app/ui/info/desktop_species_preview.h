// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"
#include "core/ui/info/species_productivity_preview.h"
#include "core/ui/map/surface/map_basemap_config.h"

#include <QPointer>
#include <QWebEngineView>

class QWebEngineProfile;


namespace qf {

// The species preview's map: a small page of its own in a web view, with the chart's map
// library but none of its message protocol, not interactive. A page is loaded only when the
// parameters differ from those of the page loaded last, and only while shown: a hidden preview
// releases its page (and its WebGL context), so every card of the guide can be open beside
// the chart within the browser's limit of live contexts.
class QF_APP_EXPORT DesktopSpeciesPreview final : public SpeciesPreviewMapView {
    Q_OBJECT
public:
    explicit DesktopSpeciesPreview(QWidget *parent = nullptr, QWebEngineProfile *profile = nullptr,
                                   MapVendorSettings vendor = MapVendorSettings::fromBuildSettings());
    ~DesktopSpeciesPreview() override;

    void setParams(const SpeciesPreviewMapParams &params) override;

    // "lat|lng|zoom|bathymetry|productivity", the numbers in their shortest form.
    static QString keyOf(const SpeciesPreviewMapParams &params);
    static QString buildHtml(const SpeciesPreviewMapParams &params, const MapVendorSettings &vendor);
    // The builder the fish guide's previews are given.
    static SpeciesPreviewMapBuilder builder(QWebEngineProfile *profile = nullptr);

    // Pages loaded so far, and the key of the one shown now (empty while released).
    int loadCount() const { return m_loadCount; }
    const QString &loadedKey() const { return m_loadedKey; }
    QWebEngineView *webView() const { return m_view; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    void release();

    QWebEngineProfile *m_profile;
    MapVendorSettings m_vendor;
    std::optional<SpeciesPreviewMapParams> m_params;
    QString m_loadedKey;
    int m_loadCount = 0;
    bool m_loadQueued = false;
    QPointer<QWebEngineView> m_view;
};

}  // namespace qf
