// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/faq_item.h"
#include "core/data/services/app/support_email.h"
#include "core/ui/info/info_page.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace qf {

// The application's version and build, as the platform reports them; none when it cannot.
using AppVersionLookup = std::function<QCoro::Task<std::optional<AppVersionInfo>>()>;
// The version and build this binary was made with.
QCoro::Task<std::optional<AppVersionInfo>> buildAppVersion();

// The FAQ, the support and legal card and the version footer. It shows whatever questions and
// e-mail action it is given; the desktop application supplies them.
class AppInfoScreen : public InfoPage {
    Q_OBJECT
public:
    struct Params {
        // Called at every build with the current catalogue.
        std::function<std::vector<FaqItem>(const AppLocalizations &)> faqBuilder;
        std::function<void()> onEmailTeam;
        // Empty: the build's version, the desktop's URL opener, the telemetry span.
        AppVersionLookup loadVersion;
        std::function<bool(const QUrl &)> openUrl;
        std::function<void(const QString &faqId)> onFaqOpened;
    };

    AppInfoScreen(Params params, QWidget *parent);

    // The index of the wide layout's selection as kept; the shown one is clamped to the list.
    int selectedIndex() const { return m_selected; }
    // Chooses an entry of the wide layout, as a tap on it does.
    void select(int index);

protected:
    QWidget *buildContent(const AppLocalizations &texts, bool wide) override;

private:
    QWidget *buildStacked(const AppLocalizations &texts, const std::vector<FaqItem> &faq);
    QWidget *buildWide(const AppLocalizations &texts, const std::vector<FaqItem> &faq);
    class WideSplitDetail *buildDetail(const AppLocalizations &texts);
    QWidget *supportBlock(QWidget *parent);

    Params m_params;
    int m_selected = 0;
    std::vector<FaqItem> m_faq;  // as last built
};

}  // namespace qf
