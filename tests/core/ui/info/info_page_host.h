// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/content/faq_data.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/info/app_info_screen.h"
#include "core/ui/info/fish_guide_screen.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/utils/key_value_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace qf::test {

// Counts the paint events of every widget of the application while it lives.
class PaintCounter final : public QObject {
public:
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++paints;
        return false;
    }
};

// One info page filling a window of the given size, at a body text size and in a language, with
// its services in memory and every outward action answered by nothing. Shown by the caller.
struct InfoPageHost {
    enum class Page { AppInfo, FishGuide };

    static QCoro::Task<std::optional<AppVersionInfo>> sampleVersion()
    {
        co_return AppVersionInfo{QStringLiteral("Quillfin Helmdeck"), QStringLiteral("1.4.2"), QStringLiteral("57")};
    }

    InfoPageHost(Page which, QSize size, double bodySize = 14, const QString &locale = QStringLiteral("en"))
    {
        window.setProperty(ScaleContext::kBodyFontSizeProperty, bodySize);
        window.resize(size);
        new LocalizationScope(&window, {locale});
        if (which == Page::AppInfo) {
            AppInfoScreen::Params p;
            p.faqBuilder = [](const AppLocalizations &l) { return getFaqData(l); };
            p.onEmailTeam = [] {};
            p.loadVersion = [] { return sampleVersion(); };
            p.openUrl = [](const QUrl &) { return true; };
            p.onFaqOpened = [](const QString &) {};
            screen = new AppInfoScreen(std::move(p), &window);
        } else {
            screen = new FishGuideScreen({.onShowOnMap = {}, .settings = &settings, .annotations = &annotations,
                                          .makePreview = {}, .onFishOpened = [](const QString &) {}},
                                         &window);
        }
        screen->setGeometry(window.rect());
    }

    MemoryKeyValueStore store;
    SettingsViewModel settings{store, QStringLiteral("en_GB")};
    AnnotationViewModel annotations{store};
    QWidget window;
    InfoPage *screen = nullptr;
};

}  // namespace qf::test
