// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the catalogue that the system's preferred languages resolve to, and its direction.
#include "core/l10n/app_localizations_lookup.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto lookup = qf::lookupAppLocalizations(qf::resolveLocale(QLocale::system().uiLanguages()));
    std::printf("%s rtl=%d\n", lookup.catalogue->localeName().toUtf8().constData(),
                lookup.catalogue->layoutDirection() == Qt::RightToLeft ? 1 : 0);
    return 0;
}
