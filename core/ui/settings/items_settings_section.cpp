// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/settings/items_settings_section.h"

#include "core/data/services/app/review_service.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/sharing/share_service.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/settings/settings_icons.h"
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_rows.h"

#include <QVBoxLayout>

namespace qf {

// Builds a settings card whose two buttons run an export flow and a confirmed deletion flow, while
// virtual methods supply the texts, the item count, the document and the deletion itself. The
// constructor leaves the layout empty because those virtuals do not reach the derived class while
// the base is being constructed; build() therefore comes later and registers rebuild() with the
// kit texts. The just-deleted flag lives outside the rebuilt widgets, so the clear button keeps
// its state when they are replaced.
ItemsSettingsSection::ItemsSettingsSection(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    m_justDeletedTimer.setSingleShot(true);
    m_justDeletedTimer.setInterval(m_params.justDeletedMs);
    connect(&m_justDeletedTimer, &QTimer::timeout, this, [this] { setJustDeleted(false); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ItemsSettingsSection::build()
{
    followKitTexts(this, [this](const AppLocalizations &l) { rebuild(l); });
}

void ItemsSettingsSection::rebuild(const AppLocalizations &l)
{
    if (m_content) {
        // A press handler may be running on the old buttons: let it finish first.
        m_content->hide();
        // Deletion waits for the event loop, so the hidden old rows never show beside the new ones
        // meanwhile.
        m_content->deleteLater();
    }
    // Only the header and the two row labels are read here; deleteAll() fetches the texts again
    // with the owner's address.
    const Texts t = texts(l, QString());
    // Both labels are kept so that applyClearButton() can switch between them without the
    // localizations.
    m_doneLabel = l.settingsDeleted();
    m_resetLabel = l.settingsDeleteAll();

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The old header may still be alive until its deferred deletion, so the pointer is cleared by
    // hand; without a header it stays null and refreshCount() does nothing.
    m_countText = nullptr;
    if (m_params.showHeader) {
        QWidget *header = buildSettingsSectionHeader(content, t.header, QString::number(itemCount()));
        // The last text is taken as the count. A lone text is left alone, as refreshCount() would
        // overwrite it with a number.
        const QList<KitText *> header_texts = header->findChildren<KitText *>();
        if (header_texts.size() > 1)
            m_countText = header_texts.last();
        column->addWidget(header);
    }

    auto *body = new QWidget(content);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    SettingsActionRowOptions exportOptions;
    exportOptions.buttonLabel = l.settingsExport();
    exportOptions.icon = settingsicons::share();
    exportOptions.isDestructive = false;
    const auto exportRow = buildSettingsActionRow(body, t.exportLabel, [this] { startDetached(exportAll()); },
                                                  exportOptions);
    SettingsActionRowOptions clearOptions;
    clearOptions.buttonLabel = m_justDeleted ? m_doneLabel : m_resetLabel;
    clearOptions.icon = settingsicons::remove();
    clearOptions.isDestructive = true;
    clearOptions.isDisabled = m_justDeleted;
    const auto clearRow = buildSettingsActionRow(body, t.clearLabel, [this] { startDetached(deleteAll()); },
                                                 clearOptions);
    m_exportButton = exportRow.control;
    m_clearButton = clearRow.control;
    rows->addWidget(exportRow.row);
    rows->addWidget(buildSettingsDivider(body));
    rows->addWidget(clearRow.row);
    column->addWidget(new SettingsCard(body, content));

    layout()->addWidget(content);
    m_content = content;
}

void ItemsSettingsSection::refreshCount()
{
    if (m_countText)
        m_countText->setText(QString::number(itemCount()));
}

void ItemsSettingsSection::applyClearButton()
{
    if (!m_clearButton)
        return;
    // Starting from the current parameters keeps the icon and the destructive style set in
    // rebuild().
    SettingsButton::Params p = m_clearButton->params();
    p.label = m_justDeleted ? m_doneLabel : m_resetLabel;
    p.isDisabled = m_justDeleted;
    m_clearButton->setParams(std::move(p));
}

void ItemsSettingsSection::setJustDeleted(bool justDeleted)
{
    if (m_justDeleted == justDeleted)
        return;
    m_justDeleted = justDeleted;
    applyClearButton();
}

QCoro::Task<void> ItemsSettingsSection::exportAll()
{
    // Everything needed from the section is read before the first suspension, so the rest of the
    // flow touches no member even if the section is destroyed while sharing. An exception from
    // sharing skips the review request.
    const QString document = exportDocument();
    const QString fileName = exportFileName();
    const QString review = exportReviewSource();
    // Share failures are not this section's to show: they reach the process-wide error hooks.
    co_await ShareService::shareGpxDocument(fileName, document);
    co_await ReviewService::maybeRequestSharedReview(review);
}

QCoro::Task<void> ItemsSettingsSection::deleteAll()
{
    // The section can be destroyed during either wait below; each resumption that goes on to use
    // members checks this pointer first.
    QPointer<ItemsSettingsSection> self(this);
    const std::optional<SharedTeamAccount> account = m_params.teamAccount ? m_params.teamAccount() : std::nullopt;
    const AppLocalizations &l = kitTexts(this);
    const Texts t = texts(l, account ? account->teamOwnerEmail : QString());
    // The labels are copied out before any wait, so nothing after a suspension depends on the
    // localizations reference.
    const QString done = l.accountDone();
    const QString yesDelete = l.dialogYesDelete();
    const QString cancel = l.dialogCancel();
    const QString review = deleteReviewSource();

    // A team member who is not the owner gets only a notice and never reaches deleteItems();
    // without an account the check is passed over.
    if (account && !account->isOwner()) {
        co_await showAppConfirmDialog(this, t.ownerOnlyTitle, t.ownerOnlyMessage, done, std::nullopt, false);
        co_return;
    }
    const std::optional<bool> answer = co_await showAppConfirmDialog(
        this, t.deleteTitle, account ? t.deleteMessageShared : t.deleteMessage, yesDelete, cancel, true);
    // An empty answer also differs from true, so a dialog that returns no choice counts as a
    // refusal.
    if (!self || answer != true)
        co_return;
    co_await deleteItems();
    if (!self)
        co_return;
    setJustDeleted(true);
    startDetached(ReviewService::maybeRequestSharedReview(review, 1.0));
    // Starting a running timer restarts it, so a second deletion through the public method gets
    // the full interval again.
    m_justDeletedTimer.start();
}

}  // namespace qf
