// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/navigation/quillfin_app.h"

#include "app/ui/info/app_info_screen.h"
#include "app/ui/info/desktop_species_preview.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/sharing/desktop_gpx_intake.h"
#include "core/data/services/tiles/tile_proxy_service.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/account/account_settings_section.h"
#include "core/ui/account/account_view_model.h"
#include "core/ui/settings/instruments_settings_section.h"
#include "core/ui/settings/settings_screen.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/wide_split_view.h"
#include "core/ui/navigation/main_navigation_screen.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QStackedLayout>
#include <QTranslator>

namespace qf::app {

// Assembles the application's root widget. The constructor's order matters: the locale hook gets
// its default, the settings and the localization scope are made, Qt's translations are loaded for
// the scope's locale, and then MainNavigationScreen is built from params that refer to those
// settings. The params also carry factories that build pages and previews on request. Later, a
// LocaleChange event leads through followLocales to loadQtTranslations, which replaces the
// installed translator.
QuillfinApp::QuillfinApp(QuillfinAppDeps deps, QWidget *parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("appRoot"));
    // Filling in the default here lets followLocales call the hook without testing it for empty.
    if (!m_deps.preferredLocales)
        m_deps.preferredLocales = [] { return QLocale::system().uiLanguages(); };

    QPalette theme = palette();
    theme.setColor(QPalette::Highlight, QColor::fromRgba(kPrimary));
    theme.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    theme.setColor(QPalette::Link, QColor::fromRgba(kPrimary));
    setPalette(theme);

    m_settings = std::make_unique<SettingsViewModel>(m_deps.store);
    m_scope = new LocalizationScope(this, m_deps.preferredLocales());
    loadQtTranslations();

    MainNavigationScreenParams params{MainNavigationDeps{
        m_deps.store,
        *m_settings,
        m_deps.tileServer.portNotifier,
        m_deps.tileServer.inFlightNotifier,
        m_deps.locationPlatform,
        m_deps.lifecycle,
        m_deps.clock,
        m_deps.sharing,
    }};
    params.makeAppInfoPage = [](MainNavigationState &, QWidget *parent) -> QWidget * {
        return new desktop::AppInfoScreen(parent);
    };
    params.makeSettingsPage = [this](MainNavigationState &state, QWidget *parent) -> QWidget * {
        SettingsScreen::Services services{*m_settings,           state.annotationViewModel(), state.routeViewModel(),
                                          state.breadcrumbService(), state.locationService(),    &state.mapViewModel()};
        SettingsScreen::Params p;
        // The params are moved into the screen, so their lambdas capture pointers by value and
        // none of this call's locals.
        Clock *clock = &m_deps.clock;
        InstrumentsViewModel *instruments = &state.instrumentsViewModel();
        p.instrumentsSection = [instruments, clock](bool showHeader, QWidget *parent) -> QWidget * {
            return new InstrumentsSettingsSection(*instruments, *clock, showHeader, parent);
        };
        // Without an account these three hooks stay empty.
        if (AccountViewModel *account = m_deps.account) {
            p.teamAccount = [account]() -> std::optional<SharedTeamAccount> {
                AccountViewModel *shared = sharedTeamAccount(account);
                if (!shared)
                    return std::nullopt;
                // With no active team the role is none, but the owner's e-mail is still passed on.
                const std::optional<Membership> team = shared->activeTeam();
                return SharedTeamAccount{shared->teamOwnerEmail(), team ? std::optional(team->role) : std::nullopt};
            };
            p.accountSubtitle = [account]() -> std::optional<QString> {
                if (account->stage() != AccountStage::signedIn)
                    return std::nullopt;
                return account->teamOwnerEmail();
            };
            p.accountSection = [account](bool showHeader, QWidget *parent) -> QWidget * {
                return new AccountSettingsSection(*account, kitTexts(parent), showHeader, parent);
            };
        }
        auto *screen = new SettingsScreen(services, std::move(p), parent);
        // The screen is the connection's context object: deleting the screen ends the connection,
        // although the account lives on.
        if (AccountViewModel *account = m_deps.account)
            connect(account, &AccountViewModel::changed, screen, &SettingsScreen::refreshAccountSubtitle);
        return screen;
    };
    params.makeSpeciesPreview = [this](FishId id, const QString &name, FishGuideScreen::ShowOnMap show,
                                       QWidget *parent) -> QWidget * {
        // m_home stays null until the MainNavigationScreen constructor has returned, so a preview
        // requested during construction gets null.
        if (!m_home)
            return nullptr;
        MainNavigationState &s = m_home->state();
        return SpeciesProductivityPreview::factory(s.mapViewModel(), &s.locationService(),
                                                   DesktopSpeciesPreview::builder())(id, name, std::move(show), parent);
    };
    if (MethodChannelRegistry *channels = m_deps.channels) {
        // The arguments are copied so that the lambda does not depend on this object.
        const QStringList arguments = m_deps.arguments;
        params.listenToGpx = [channels, arguments](std::function<void(const QString &)> onOpen) {
            DesktopGpxIntake::listen(*channels, std::move(onOpen), arguments);
        };
    }
    auto *layout = new QStackedLayout(this);
    m_home = new MainNavigationScreen(std::move(params), this);
    layout->addWidget(m_home);
}

// QWidget's destructor deletes child widgets only after this class's members are destroyed. Left
// to that, the screen would outlive m_settings, so it is deleted by hand first.
QuillfinApp::~QuillfinApp()
{
    // The screen reads the settings until it is gone.
    delete m_home;
    if (m_qtTranslator)
        QCoreApplication::removeTranslator(m_qtTranslator.get());
}

void QuillfinApp::followLocales()
{
    // Taken before the scope resolves again. A changed preference list that still resolves to the
    // same locale leaves the installed translator alone.
    const LocaleTag before = m_scope->locale();
    m_scope->setPreferredLocales(m_deps.preferredLocales());
    if (!(m_scope->locale() == before))
        loadQtTranslations();
}

void QuillfinApp::loadQtTranslations()
{
    // The old translator goes first, and its file name with it, so a failed load below leaves Qt's
    // built-in texts and an empty name, not the previous language.
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator.get());
        m_qtTranslator.reset();
    }
    m_qtTranslationFile.clear();
    const QLocale locale(m_scope->locale().name());
    auto translator = std::make_unique<QTranslator>();
    // Qt tries the most specific file first: for de_AT it looks for qtbase_de_AT before qtbase_de.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Qt's source texts are English, so a missing English file is not worth a message.
        if (locale.language() != QLocale::English)
            qDebug().noquote() << "No Qt translations for" << locale.name();
        return;
    }
    m_qtTranslationFile = translator->filePath();
    // installTranslator does not take ownership; m_qtTranslator keeps the object alive until it is
    // removed.
    QCoreApplication::installTranslator(translator.get());
    m_qtTranslator = std::move(translator);
}

bool QuillfinApp::event(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        followLocales();
    return QWidget::event(event);
}

}  // namespace qf::app
