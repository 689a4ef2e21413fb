// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/generators/l10n/catalogue.h"

#include <QHash>
#include <QString>

#include <vector>

namespace qf::l10ngen {

// One generated catalogue class.
struct CatalogueClass {
    QString locale;             // "zh_TW"
    QString className;          // "AppLocalizationsZhTw"
    QString baseClass;          // "AppLocalizations", the parent's class, or English's for a fallback
    const Catalogue *texts;     // the texts it gives itself; nullptr when it only inherits
    bool rightToLeft = false;
};

// "zh_TW" -> "AppLocalizationsZhTw"
QString classNameFor(const QString &locale);

// Writes app_localizations.h, app_localizations_catalogues.h, app_localizations_index.cpp and
// one app_localizations_<locale>.cpp per class into outDir; files whose content is unchanged
// are left alone so that nothing rebuilds needlessly.
bool writeSources(const QString &outDir, const std::vector<KeySpec> &specs, const Catalogue &english,
                  const std::vector<CatalogueClass> &classes, const QHash<QString, QString> &settings,
                  QString *error);

}  // namespace qf::l10ngen
