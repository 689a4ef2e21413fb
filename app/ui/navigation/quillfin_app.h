// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"
#include "core/ui/navigation/main_navigation_state.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTranslator;

namespace qf {

class AccountViewModel;
class AppLifecycle;
class Clock;
class KeyValueStore;
class LocalizationScope;
class LocationPlatform;
class MainNavigationScreen;
class MethodChannelRegistry;
class SettingsViewModel;
class TileProxyService;

namespace app {

// What main hands the application root; everything outlives it.
struct QuillfinAppDeps {
    KeyValueStore &store;
    TileProxyService &tileServer;
    LocationPlatform &locationPlatform;
    AppLifecycle &lifecycle;
    Clock &clock;
    // The account and team sharing as the chart screen uses them; empty parts do nothing.
    SharingHooks sharing = {};
    // Where the open-file intake listens; none: no intake.
    MethodChannelRegistry *channels = nullptr;
    QStringList arguments = {};  // the program's, program name first
    // The user's preferred locales, most preferred first; empty: the system's.
    std::function<QStringList()> preferredLocales = {};
    // The cloud account the settings show; none: the account section shows its title.
    AccountViewModel *account = nullptr;
};

// The application root: one SettingsViewModel for every screen, the theme, the catalogue of
// the user's language with Qt's own translations of its standard controls (right to left for
// Arabic and Hebrew), followed when the system's locales change, and the main navigation
// screen as its only page.
class QF_APP_EXPORT QuillfinApp final : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kPrimary = 0xFF043484;
    static constexpr QRgb kBackground = 0xFFF9F7EF;

    explicit QuillfinApp(QuillfinAppDeps deps, QWidget *parent = nullptr);
    ~QuillfinApp() override;

    SettingsViewModel &settings() const { return *m_settings; }
    MainNavigationScreen &home() const { return *m_home; }
    LocalizationScope &localization() const { return *m_scope; }
    // The Qt translation catalogue installed for the resolved locale, empty when Qt has none.
    QString qtTranslationFile() const { return m_qtTranslationFile; }

    // Resolves the preferred locales again; a new entry reloads the catalogues.
    void followLocales();

protected:
    bool event(QEvent *event) override;

private:
    void loadQtTranslations();

    QuillfinAppDeps m_deps;
    std::unique_ptr<SettingsViewModel> m_settings;
    LocalizationScope *m_scope = nullptr;  // child
    std::unique_ptr<QTranslator> m_qtTranslator;
    QString m_qtTranslationFile;
    MainNavigationScreen *m_home = nullptr;  // child
};

}  // namespace app
}  // namespace qf
