// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/info/app_info_screen.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/faq_card.h"
#include "core/ui/widgets/glass_header.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/support_card.h"
#include "core/ui/widgets/wide_split_view.h"
#include "core/utils/build_settings.h"

#include <QDebug>
#include <QDesktopServices>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace qf {

namespace {

// The version line under the support card. It asks once, when created, and takes no space until
// an answer came; a failed lookup leaves it empty.
class AppInfoMetaFooter final : public QWidget {
public:
    // Starts the lookup while the footer is being built. The lookup is only borrowed here, and
    // loadVersion takes its own copy.
    AppInfoMetaFooter(const AppVersionLookup &lookup, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("versionFooter"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        m_text = new KitText(QString(), AppScale::settingsMetaSecondary(ScaleContext::from(parent)), this,
                             TextBlock::Mode::Wrap, Qt::AlignCenter);
        l->addWidget(m_text);
        // Must come before the lookup starts. A lookup that never suspends, such as
        // buildAppVersion, finishes inside loadVersion, so a later hide() would undo its show()
        // and the version would never appear.
        hide();
        m_versionFuture = loadVersion(lookup);
    }

    QString text() const { return m_text->text(); }

private:
    // The lookup is taken by value so that the copy lives in the coroutine's frame; a reference
    // could dangle once the coroutine has suspended and the constructor has returned.
    QCoro::Task<void> loadVersion(AppVersionLookup lookup)
    {
        // The page may be rebuilt or closed while the lookup is pending. The pointer then turns
        // null, and the code after the await can tell that m_text is gone too.
        QPointer<AppInfoMetaFooter> self(this);
        std::optional<AppVersionInfo> info;
        try {
            if (lookup) {
                auto pending = lookup();
                info = co_await std::move(pending);
            }
        } catch (const std::exception &e) {
            qDebug() << "Version lookup failed:" << e.what();
        } catch (...) {
            qDebug() << "Version lookup failed";
        }
        // Checked after the await and before any member is touched. An empty lookup, an exception
        // and an answer without a value all end here, with the footer still hidden.
        if (!self || !info)
            co_return;
        // Version 1.4.0 with build 212 reads "1.4.0 (212)".
        m_text->setText(info->version % QStringLiteral(" (") % info->build % QLatin1Char(')'));
        show();
    }

    KitText *m_text;
    QCoro::Task<void> m_versionFuture;
};

}  // namespace

// Has nothing to await, so the returned task is already finished when the caller gets it.
QCoro::Task<std::optional<AppVersionInfo>> buildAppVersion()
{
    AppVersionInfo info;
    info.name = QStringLiteral("Quillfin Helmdeck");
    info.version = QString::fromLatin1(build::kVersion);
    info.build = QString::fromLatin1(build::kBuildNumber);
    co_return info;
}

AppInfoScreen::AppInfoScreen(Params params, QWidget *parent) : InfoPage(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("appInfoScreen"));
    // The defaults are filled in once, so the code below can pass these three callbacks on without
    // checking them. faqBuilder has no default and is checked where it is used.
    if (!m_params.loadVersion)
        m_params.loadVersion = [] { return buildAppVersion(); };
    if (!m_params.openUrl)
        m_params.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!m_params.onFaqOpened)
        m_params.onFaqOpened = [](const QString &id) { TelemetryService::trackFaqItemOpened(id); };
    // Kept last so that any build it starts already finds the callbacks in place.
    startFollowingTexts();
}

QWidget *AppInfoScreen::buildContent(const AppLocalizations &texts, bool wide)
{
    // Stored before either layout is built, because buildDetail reads m_faq and not the list
    // passed to buildWide. select() later uses the same list without calling faqBuilder again.
    m_faq = m_params.faqBuilder ? m_params.faqBuilder(texts) : std::vector<FaqItem>{};
    return wide ? buildWide(texts, m_faq) : buildStacked(texts, m_faq);
}

// Shared by both layouts. Each call creates a new footer and with it a new version lookup.
QWidget *AppInfoScreen::supportBlock(QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *l = new QVBoxLayout(block);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new SupportCard(m_params.onEmailTeam, block, m_params.openUrl));
    l->addSpacing(px(this, 16));
    l->addWidget(new AppInfoMetaFooter(m_params.loadVersion, block));
    return block;
}

QWidget *AppInfoScreen::buildStacked(const AppLocalizations &texts, const std::vector<FaqItem> &faq)
{
    const StackedList list = makeStackedList();
    QWidget *inner = list.area->widget();
    list.column->addWidget(sectionLabel(texts.faqTitle(), inner));
    for (const FaqItem &item : faq)
        list.column->addWidget(new FaqCard(item, m_params.onFaqOpened, inner));
    list.column->addSpacing(px(this, 32));
    list.column->addWidget(sectionLabel(texts.supportLegalTitle(), inner));
    list.column->addWidget(supportBlock(inner));
    list.column->addStretch(1);
    return list.area;
}

WideSplitDetail *AppInfoScreen::buildDetail(const AppLocalizations &texts)
{
    // The entry after the last question is the support block. With 5 questions, 0 to 4 are
    // questions and 5 is support; a kept index of 9 also shows support, as does any index when
    // there are no questions.
    const int shown = std::clamp(m_selected, 0, int(m_faq.size()));
    if (shown == int(m_faq.size()))
        return new WideSplitDetail(texts.supportLegalTitle(), std::nullopt, supportBlock(this), this);
    const FaqItem &item = m_faq[std::size_t(shown)];
    return new WideSplitDetail(item.question, std::nullopt, new FaqAnswer(item, this), this);
}

QWidget *AppInfoScreen::buildWide(const AppLocalizations &texts, const std::vector<FaqItem> &faq)
{
    QList<WideSplitItem> items;
    for (const FaqItem &item : faq)
        items.append({item.question, std::nullopt, kiticons::help()});
    items.append({texts.supportLegalTitle(), std::nullopt, kiticons::mail()});
    // The same clamp as in buildDetail, so the highlighted entry and the detail beside it agree
    // even when the kept index is past the end.
    const int shown = std::clamp(m_selected, 0, int(faq.size()));
    return makeSplitView(items, shown, buildDetail(texts), [this](int i) { select(i); });
}

void AppInfoScreen::select(int index)
{
    // Kept unclamped and before the check for a split view, so a choice made without one takes
    // effect at the next wide build.
    m_selected = index;
    if (!splitView())
        return;
    splitView()->setSelectedIndex(std::clamp(m_selected, 0, int(m_faq.size())));
    // Only the detail is replaced; the list of entries stays as built, which is why it must match
    // m_faq.
    splitView()->setDetail(buildDetail(kitTexts(this)));
}

}  // namespace qf
