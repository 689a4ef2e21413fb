// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/kit_fonts.h"

#include <QFontDatabase>
#include <QStringList>

static void initKitFontResources()
{
    // The resource object lives in a static library; make sure the linker keeps it.
    Q_INIT_RESOURCE(qf_kit_fonts);
}

namespace qf {

QString monoFontFamily()
{
    // Registering is process-wide in Qt anyway; do it once.
    static const QString family = [] {
        initKitFontResources();
        QString name;
        for (const char *file : {"Regular", "Medium", "SemiBold", "Bold"}) {
            const int id = QFontDatabase::addApplicationFont(
                QStringLiteral(":/qf/fonts/RobotoMono-%1.ttf").arg(QLatin1String(file)));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (name.isEmpty() && !families.isEmpty())
                name = families.constFirst();
        }
        return name.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family() : name;
    }();
    return family;
}

}  // namespace qf
