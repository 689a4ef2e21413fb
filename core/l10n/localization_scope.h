// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_tag.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QWidget;

namespace qf {

// Holds the catalogue for a widget tree: every widget at or below the host finds it with
// AppLocalizations::of. The application root creates one on its top widget; the host owns it as
// a Qt child. The host's layout direction follows the catalogue (right to left for Arabic and
// Hebrew), and children inherit it.
class LocalizationScope : public QObject {
    Q_OBJECT

public:
    // Resolves preferredLocales (most preferred first, as QLocale::uiLanguages() gives them)
    // against the supported list and loads that catalogue.
    LocalizationScope(QWidget *host, const QStringList &preferredLocales);

    const AppLocalizations &localizations() const { return *m_catalogue; }
    // The supported entry the preferences resolved to ("zh" with script "Hant", "en", ...).
    const LocaleTag &locale() const { return m_locale; }

    // Resolves again; when the entry changes, loads its catalogue, lays the host out again and
    // emits changed(). Screens read their texts at their next build.
    void setPreferredLocales(const QStringList &preferredLocales);

    // The scope held directly by widget, or nullptr.
    static LocalizationScope *attachedTo(const QWidget *widget);

Q_SIGNALS:
    void changed();

private:
    void load(const LocaleTag &locale);

    QWidget *const m_host;
    LocaleTag m_locale;
    std::unique_ptr<const AppLocalizations> m_catalogue;
};

}  // namespace qf
