// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/navigation/main_navigation_screen.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/info/info_page.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/ui/map/view_models/ais_view_model.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/map/view_models/point_details_view_model.h"
#include "core/ui/map/controls/point_details_sheet.h"
#include "core/ui/map/controls/vessel_details_sheet.h"
#include "core/ui/widgets/dismissible_bottom_sheet.h"
#include "core/ui/navigation/navigation_drawer.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/pre_release_banner.h"
#include "core/utils/foreign_objects.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qf {

namespace {

// A tab whose screen is not part of the application yet: the page frame with the tab's title.
class TabTitlePage final : public InfoPage {
public:
    TabTitlePage(int index, QWidget *parent) : InfoPage(parent), m_index(index)
    {
        setObjectName(QStringLiteral("tabTitlePage"));
        startFollowingTexts();
    }

protected:
    QWidget *buildContent(const AppLocalizations &texts, bool) override
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        const ScaleContext ctx = ScaleContext::from(this);
        column->setContentsMargins(QMarginsF(AppScale::of(ctx, 20), AppScale::pageHeaderHeight(ctx),
                                             AppScale::of(ctx, 20), AppScale::of(ctx, 40))
                                       .toMargins());
        auto *title = new KitText(NavigationDrawer::tabTitle(texts, m_index), AppScale::pageTitle(ctx), content);
        title->setObjectName(QStringLiteral("tabTitle"));
        column->addWidget(title);
        column->addStretch();
        return content;
    }

private:
    const int m_index;
};

// Stacks a child over the whole of its parent and keeps it there.
void fill(QWidget *child)
{
    // Sets the geometry once, without following the parent; layoutBody() calls it again after a
    // resize. A null child, or one without a parent, is left alone.
    if (child && child->parentWidget())
        child->setGeometry(child->parentWidget()->rect());
}

// The veil of the species hand-off: the page colour at the given opacity; never takes input.
class SpeciesVeil final : public QWidget {
public:
    explicit SpeciesVeil(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("speciesVeil"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        setVisible(opacity > 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.fillRect(rect(), palette::color(palette::kPageBackground));
    }

private:
    double m_opacity = 0;
};

}  // namespace

MainNavigationScreen::MainNavigationScreen(MainNavigationScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("mainNavigationScreen"));
    setAcceptDrops(true);
    // The state gets a copy with the localizations filled in; m_params.deps stays usable, because
    // buildChart() takes the clock from it at every rebuild.
    MainNavigationDeps deps = m_params.deps;
    if (!deps.localizations)
        deps.localizations = [this] { return AppLocalizations::of(this); };
    // The state comes before the widgets: buildChart(), syncBanner() and the drawer and veil
    // callbacks read it through m_state.
    m_state = std::make_unique<MainNavigationState>(std::move(deps));

    m_chartHolder = new QWidget(this);
    m_chartHolder->setObjectName(QStringLiteral("chartHolder"));
    m_pages = new QWidget(this);
    m_pages->setObjectName(QStringLiteral("tabPages"));
    m_pages->setAttribute(Qt::WA_TranslucentBackground);
    m_pages->hide();
    m_veil = new SpeciesVeil(this);
    m_veil->hide();
    m_veilAnimation = new QVariantAnimation(this);
    m_veilAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_veilAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The running opacity is kept whichever tab is open, though the veil shows on the chart
        // tab alone. showTab() applies the kept value, so a fade begun on the fish guide is
        // already under way when the chart appears.
        m_veilOpacity = v.toDouble();
        static_cast<SpeciesVeil *>(m_veil)->setOpacity(m_state->selectedIndex() == 0 ? m_veilOpacity : 0);
    });
    m_drawer = new NavigationDrawer(this, [this](int index) { m_state->selectTab(index); });

    buildChart();
    syncBanner();
    connect(m_state.get(), &MainNavigationState::changed, this, &MainNavigationScreen::onStateChanged);
    connect(&m_state->annotationViewModel(), &AnnotationViewModel::changed, this, &MainNavigationScreen::syncBanner);
    // Drops over the chart's web view and the pages reach the screen before their own handling.
    qApp->installEventFilter(this);

    if (m_params.listenToGpx) {
        // The intake may call back after the screen is gone; the guarded pointer is then null and
        // the path is dropped.
        QPointer<MainNavigationScreen> self(this);
        m_params.listenToGpx([self](const QString &path) {
            if (self)
                startDetached(self->m_state->importGpxPath(path));
        });
    }
}

MainNavigationScreen::~MainNavigationScreen()
{
    qApp->removeEventFilter(this);
    // Stopped first, because the animation's value handler uses m_state and m_veil, and both go
    // below.
    m_veilAnimation->stop();
    // The widgets read the state's view models until they are gone.
    const auto children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Direct children are enough: deleting one takes its whole subtree with it, and a list of
    // deeper widgets would hold pointers already freed by then.
    for (QWidget *child : children)
        delete child;
    m_state.reset();
}

void MainNavigationScreen::openStartDrawer() { m_drawer->open(); }
void MainNavigationScreen::openEndDrawer() { m_drawer->open(); }

// The signal carries no detail, so the state is compared with what the screen last showed:
// m_chartGeneration, m_shownIndex and m_veilActive. In a species hand-off the first signal brings
// a new generation and the transition flag while tab 1 is still shown, so the chart is rebuilt
// hidden and the veil starts; the next one, from selectTab(0), brings the chart forward through
// showTab().
void MainNavigationScreen::onStateChanged()
{
    // The chart is rebuilt before a tab switch, so showTab() sets the visibility of the new chart
    // and not of one about to be deleted.
    if (m_state->mapGeneration() != m_chartGeneration)
        buildChart();
    if (m_state->selectedIndex() != m_shownIndex)
        showTab(m_state->selectedIndex());
    if (m_state->speciesTransitionActive() != m_veilActive)
        animateVeil(m_state->speciesTransitionActive());
    m_drawer->setSelectedIndex(m_state->selectedIndex());
    update();
}

void MainNavigationScreen::buildChart()
{
    // The old chart goes before its successor is made, so the two don't use the view models side
    // by side. On the first call m_chart is null and the delete does nothing.
    delete m_chart;
    MainNavigationState &s = *m_state;
    MapScreenContext context{s.mapViewModel(), s.settings(), s.inFlightTileCount(), s.disclaimerViewModel()};
    context.headsUpDisplayViewModel = &s.hudViewModel();
    context.ownLocationService = &s.locationService();
    context.pointDetailsViewModel = &s.pointDetailsViewModel();
    m_chart = new MapScreen(context, m_chartHolder);
    m_chart->setElement(MapScreen::Element::vesselDetailsSheet,
                        new VesselDetailsSheet(s.aisViewModel(), s.settings(),
                                               chartSheetHeaderServices(s.settings(), &s.pointDetailsViewModel()),
                                               m_params.deps.clock, m_chart));
    if (m_params.fillChartSlots)
        m_params.fillChartSlots(*m_chart, s);
    m_chartGeneration = s.mapGeneration();
    fill(m_chart);
    // A chart rebuilt while another tab is open stays hidden until showTab(0).
    m_chart->setVisible(m_shownIndex == 0);
}

QWidget *MainNavigationScreen::makePage(int index)
{
    QWidget *page = nullptr;
    switch (index) {
    case 1: {
        // Guards the callback the guide is given: once the screen is gone, a species is no longer
        // handed to the state.
        QPointer<MainNavigationScreen> self(this);
        FishGuideScreen::Params p;
        p.onShowOnMap = [self](const SpeciesMapTransition &t) {
            if (self)
                startDetached(self->m_state->handleSpeciesShowOnMap(t));
        };
        p.settings = &m_state->settings();
        p.annotations = &m_state->annotationViewModel();
        p.makePreview = m_params.makeSpeciesPreview;
        page = new FishGuideScreen(std::move(p), m_pages);
        break;
    }
    case 2:
        if (m_params.makeAppInfoPage)
            page = m_params.makeAppInfoPage(*m_state, m_pages);
        break;
    case 3:
        if (m_params.makeSettingsPage)
            page = m_params.makeSettingsPage(*m_state, m_pages);
        break;
    default: break;
    }
    if (!page)
        page = new TabTitlePage(index, m_pages);
    page->setProperty("qfTabIndex", index);
    return page;
}

// Pages of tabs 1-3 are made afresh each time their tab opens and cross-fade with the one
// they replace; the chart below them is only hidden.
void MainNavigationScreen::showTab(int index)
{
    m_shownIndex = index;
    if (QWidget *old = m_page.data()) {
        // The old page fades on its own from here: effect and animation are its children, so they
        // go with it when the fade ends.
        auto *effect = new QGraphicsOpacityEffect(old);
        old->setGraphicsEffect(effect);
        // A page on its way out must not take clicks while it is still visible.
        old->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *fade = new QPropertyAnimation(effect, "opacity", old);
        fade->setDuration(kTabFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setEasingCurve(QEasingCurve::InCubic);
        // deleteLater, because the animation sending the signal belongs to the page; an immediate
        // delete would destroy it in the middle of its own emission.
        connect(fade, &QPropertyAnimation::finished, old, &QObject::deleteLater);
        fade->start();
        // Cleared so that tabPage() gives null on the chart tab and the next switch doesn't fade
        // the same page again.
        m_page.clear();
    }
    m_chart->setVisible(index == 0);
    if (index != 0) {
        m_pages->show();
        m_pages->raise();
        QWidget *page = makePage(index);
        fill(page);
        auto *effect = new QGraphicsOpacityEffect(page);
        // Transparent before show(), or the page could flash at full opacity ahead of its first
        // animation step.
        effect->setOpacity(0);
        page->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", page);
        fade->setDuration(kTabFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        // A page without an effect draws faster and keeps its own effects working.
        connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
        page->show();
        page->raise();
        fade->start();
        m_page = page;
    }
    // The veil's own animation may be idle, so the kept opacity is applied here for the tab now
    // shown.
    static_cast<SpeciesVeil *>(m_veil)->setOpacity(index == 0 ? m_veilOpacity : 0);
    // Raising the pages put them above their siblings, so the order is restored from the bottom
    // up: veil, banner, drawer.
    m_veil->raise();
    if (m_banner)
        m_banner->raise();
    m_drawer->raise();
}

void MainNavigationScreen::animateVeil(bool active)
{
    m_veilActive = active;
    m_veilAnimation->stop();
    m_veilAnimation->setDuration(active ? kVeilInMs : kVeilOutMs);
    // Starts from the current opacity, so a reversal doesn't jump: turned back at 0.41, the veil
    // goes from 0.41 to 0 in kVeilOutMs (240 ms) and doesn't leap to 0.82 first.
    m_veilAnimation->setStartValue(m_veilOpacity);
    m_veilAnimation->setEndValue(active ? kVeilOpacity : 0.0);
    fill(m_veil);
    m_veil->raise();
    if (m_banner)
        m_banner->raise();
    m_drawer->raise();
    m_veilAnimation->start();
}

void MainNavigationScreen::syncBanner()
{
    const bool on = m_state->annotationViewModel().experimentalFeaturesEnabled();
    // Runs on every annotation change, but acts only when the flag and the presence of a banner
    // differ; a null m_banner is what marks the banner as off.
    if (on == (m_banner != nullptr))
        return;
    if (on) {
        m_banner = new ExperimentalPreReleaseBanner(this);
        m_banner->show();
        m_banner->raise();
        m_drawer->raise();
    } else {
        delete m_banner;
        m_banner = nullptr;
    }
}

void MainNavigationScreen::layoutBody()
{
    m_chartHolder->setGeometry(rect());
    fill(m_chart);
    m_pages->setGeometry(rect());
    // Every page is resized and not just m_page, because one that is fading out is still a child
    // of m_pages.
    for (QWidget *page : m_pages->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        fill(page);
    m_veil->setGeometry(rect());
    m_drawer->setGeometry(rect());
}

void MainNavigationScreen::resizeEvent(QResizeEvent *) { layoutBody(); }

void MainNavigationScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette::color(m_state->selectedIndex() == 0 ? kChartBackground : palette::kPageBackground));
}

void MainNavigationScreen::dropFiles(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
        if (path.toLower().endsWith(QLatin1String(".gpx")))
            startDetached(m_state->importGpxPath(path));
    }
}

void MainNavigationScreen::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainNavigationScreen::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainNavigationScreen::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    dropFiles(event->mimeData()->urls());
}

QF_SEES_FOREIGN_OBJECTS bool MainNavigationScreen::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    auto *target = qobject_cast<QWidget *>(watched);
    // Targets outside this screen are let through, and so is the screen itself, whose own drag
    // handlers do the work.
    if (!target || target == this || !isAncestorOf(target))
        return QWidget::eventFilter(watched, event);
    // Valid for all three types: QDragEnterEvent and QDragMoveEvent derive from QDropEvent.
    auto *drop = static_cast<QDropEvent *>(event);
    if (!drop->mimeData()->hasUrls())
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::Drop)
        dropEvent(drop);
    else
        drop->acceptProposedAction();
    // Ends delivery here, so the child under the pointer doesn't handle the same drop a second
    // time.
    return true;
}

}  // namespace qf
