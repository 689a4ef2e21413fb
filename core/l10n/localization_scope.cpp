// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/l10n/localization_scope.h"

#include "core/l10n/app_localizations_lookup.h"

#include <QWidget>

namespace qf {

// Holds the current locale and catalogue for a widget tree and sets the host's layout direction to
// suit. The scope is a QObject child of its host, so Qt deletes it with the host, and attachedTo()
// finds it among the direct children. AppLocalizations::of() climbs from a widget through its
// parents, so the nearest scope wins.
LocalizationScope::LocalizationScope(QWidget *host, const QStringList &preferredLocales)
    : QObject(host), m_host(host)
{
    load(resolveLocale(preferredLocales));
}

void LocalizationScope::setPreferredLocales(const QStringList &preferredLocales)
{
    const LocaleTag next = resolveLocale(preferredLocales);
    // Resolved entries are compared, so a change from "de_DE" to "de_AT" neither reloads nor
    // signals.
    if (next == m_locale)
        return;
    load(next);
    // Emitted after load(), so that slots already see the new catalogue and direction.
    Q_EMIT changed();
}

void LocalizationScope::load(const LocaleTag &locale)
{
    auto lookup = lookupAppLocalizations(locale);
    if (!lookup.catalogue)  // cannot happen for a resolved entry; English keeps the screens readable
        lookup = lookupAppLocalizations(supportedLocales().front());
    m_locale = locale;
    m_catalogue = std::move(lookup.catalogue);
    m_host->setLayoutDirection(m_catalogue->layoutDirection());
}

LocalizationScope *LocalizationScope::attachedTo(const QWidget *widget)
{
    return widget ? widget->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

const AppLocalizations *AppLocalizations::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (const LocalizationScope *scope = LocalizationScope::attachedTo(w))
            return &scope->localizations();
    return nullptr;
}

}  // namespace qf
