// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/info/fish_guide_screen.h"
#include "core/ui/navigation/main_navigation_state.h"
#include "core/ui/widgets/menu_button.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace qf {

class MapScreen;
class NavigationDrawer;

// What the main screen is built from besides the chart-level parts.
struct MainNavigationScreenParams {
    MainNavigationDeps deps;
    // Page makers of the app info and settings tabs, given the chart-level state whose objects
    // the pages may read; empty, or a maker that gives null: the tab shows its title.
    using PageMaker = std::function<QWidget *(MainNavigationState &state, QWidget *parent)>;
    PageMaker makeAppInfoPage = {};
    PageMaker makeSettingsPage = {};
    // The fish guide's species previews; empty: none.
    FishGuideScreen::PreviewFactory makeSpeciesPreview = {};
    // Fills the chart screen's slots each time it is built (sheets, bars).
    std::function<void(MapScreen &, MainNavigationState &)> fillChartSlots = {};
    // Starts the open-file intake with the screen's import; called once at set-up.
    std::function<void(std::function<void(const QString &path)> onOpen)> listenToGpx = {};
};

// The application's one screen: a navigation drawer of four tabs (chart, fish guide, app
// info, settings) over a body in which the chart stays built while other tabs are shown, the
// veil of the species hand-off, the pre-release banner and a file-drop target for GPX files.
// Owns the chart-level state; its child widgets go before it.
class MainNavigationScreen final : public QWidget, public DrawerHost {
    Q_OBJECT
public:
    static constexpr int kTabFadeMs = 100;
    static constexpr int kVeilInMs = 160;
    static constexpr int kVeilOutMs = 240;
    static constexpr double kVeilOpacity = 0.82;
    static constexpr QRgb kChartBackground = 0xFF00021D;

    explicit MainNavigationScreen(MainNavigationScreenParams params, QWidget *parent = nullptr);
    ~MainNavigationScreen() override;

    MainNavigationState &state() const { return *m_state; }
    MapScreen *chartScreen() const { return m_chart; }
    // The page of the shown tab 1-3, or null on the chart tab.
    QWidget *tabPage() const { return m_page; }
    NavigationDrawer *drawer() const { return m_drawer; }
    QWidget *veil() const { return m_veil; }
    double veilOpacity() const { return m_veilOpacity; }
    QWidget *preReleaseBanner() const { return m_banner; }

    // Passes every dropped ".gpx" file (any letter case), in drop order, to the import.
    void dropFiles(const QList<QUrl> &urls);

    void openStartDrawer() override;
    void openEndDrawer() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onStateChanged();
    void buildChart();
    void showTab(int index);
    QWidget *makePage(int index);
    void animateVeil(bool active);
    void syncBanner();
    void layoutBody();

    MainNavigationScreenParams m_params;
    std::unique_ptr<MainNavigationState> m_state;
    QWidget *m_chartHolder = nullptr;
    MapScreen *m_chart = nullptr;
    int m_chartGeneration = -1;
    QWidget *m_pages = nullptr;
    QPointer<QWidget> m_page;
    int m_shownIndex = 0;
    QWidget *m_veil = nullptr;
    double m_veilOpacity = 0;
    bool m_veilActive = false;
    QVariantAnimation *m_veilAnimation = nullptr;
    QWidget *m_banner = nullptr;
    NavigationDrawer *m_drawer = nullptr;
};

}  // namespace qf
