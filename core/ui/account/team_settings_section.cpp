// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/account/team_settings_section.h"

#include "core/l10n/app_localizations.h"
#include "core/ui/account/account_icons.h"
#include "core/ui/account/account_view_model.h"
#include "core/ui/account/closing_dialog.h"
#include "core/ui/account/dialog_closed.h"
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_rows.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>


namespace qf {

namespace {

// The new invite code, selectable, with Done and a share button; the share keeps it open.
class InviteCodeDialog final : public ClosingDialog {
    Q_OBJECT
public:
    // The body reads m_code, because code has already been moved from in the initialiser list.
    // l10n is held by reference and used again on every share, so it has to outlive the dialog.
    InviteCodeDialog(QString code, const AppLocalizations &l10n, QWidget *window)
        : ClosingDialog(l10n.accountInviteCodeTitle(), window), m_code(std::move(code)), m_l10n(l10n)
    {
        setObjectName(QStringLiteral("inviteCodeDialog"));
        const ScaleContext c = ScaleContext::from(window);
        auto *body = new QWidget(this);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(px(AppScale::of(c, 12)));
        column->addWidget(new KitText(l10n.accountInviteReadyMessage(), AppScale::body(c), body));
        auto *label = new QLabel(m_code, body);
        label->setObjectName(QStringLiteral("inviteCode"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setAlignment(Qt::AlignCenter);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // QFont refuses a pixel size of zero or less, so a very small scale still gives 1.
        mono.setPixelSize(std::max(1, px(AppScale::of(c, 22))));
        mono.setBold(true);
        mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        label->setFont(mono);
        const int pad = px(AppScale::of(c, 14));
        label->setContentsMargins(pad, pad, pad, pad);
        label->setStyleSheet(QStringLiteral("QLabel { background: rgba(4,52,132,20); border-radius: %1px; color: #1A1A1A; }")
                                 .arg(px(AppScale::of(c, 10))));
        column->addWidget(label);
        addBody(body);
        addButton(l10n.accountDone(), palette::color(palette::kInk), [this] { finish(); });
        SettingsButton *shareButton = addButton(QString(), palette::color(palette::kBrand), [this] { share(); });
        // addButton() is called with an empty label, then the button is turned into an icon
        // button: its params are copied, the label is dropped, the icon is set, and the other
        // params go back as they were.
        SettingsButton::Params p = shareButton->params();
        p.label.reset();
        p.icon = accounticons::share();
        shareButton->setParams(p);
        shareButton->setObjectName(QStringLiteral("inviteShare"));
        // Takes the first line of the invite message: section() with 0, 0 turns "A\nB" into "A"
        // and returns a text without a line break whole.
        shareButton->setToolTip(l10n.accountInviteCreated(m_code).section(QLatin1Char('\n'), 0, 0));
    }

private:
    void share() { QGuiApplication::clipboard()->setText(m_l10n.accountInviteCreated(m_code)); }

    QString m_code;
    const AppLocalizations &m_l10n;
};

}  // namespace

// Changes just the first character: "team" gives "Team", "bIG" gives "BIG", and an empty plan
// stays empty.
QString teamLabel(const QString &plan)
{
    if (plan.isEmpty())
        return plan;
    return plan.left(1).toUpper() + plan.mid(1);
}

QCoro::Task<void> showInviteCodeDialog(QWidget *context, QString code, const AppLocalizations &l10n)
{
    // Without a widget there is no window to show the dialog on, so the task completes at once.
    if (!context)
        co_return;
    auto *dialog = new InviteCodeDialog(std::move(code), l10n, context->window());
    dialog->show();
    // The waiter connects to closed() before control goes back to the event loop, so a press on
    // Done cannot close the dialog before someone listens.
    DialogClosed<InviteCodeDialog> closed{dialog};
    co_await closed;
}

TeamSettingsSection::TeamSettingsSection(AccountViewModel &account, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent), m_account(account), m_l10n(l10n)
{
    setObjectName(QStringLiteral("teamSettingsSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // changed() reports later changes, so the first rebuild() is called directly.
    connect(&m_account, &AccountViewModel::changed, this, &TeamSettingsSection::rebuild);
    rebuild();
}

TeamSettingsSection::~TeamSettingsSection() = default;

void TeamSettingsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // exchange() sets the flag and returns its old value: the first show gets false and goes on,
    // later shows get true and stop here.
    if (std::exchange(m_refreshed, true))
        return;
    // After the first frame, so that opening the settings never waits for the backend.
    QPointer<TeamSettingsSection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_account.applyRemoteMembershipChange();
    });
}

// Discards the whole card and builds a new one from the current account state. m_content is null
// in between, so a rebuild that ends without rows leaves nothing behind for the next one to delete
// twice.
void TeamSettingsSection::rebuild()
{
    if (m_content) {
        // Hidden at once, deleted later: the press that led here may come from one of its buttons.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    const auto active = m_account.activeTeam();
    // active is part of this condition, so signedIn being true also guarantees that active can be
    // dereferenced below.
    const bool signedIn = m_account.isConfigured() && m_account.stage() == AccountStage::signedIn && active;
    const bool switcher = signedIn && m_account.memberships().size() > 1;
    const bool inviter = signedIn && active->isOwner();
    m_hasContent = switcher || inviter;
    if (!m_hasContent)
        return;

    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (switcher) {
        QList<QString> ids;
        QHash<QString, QString> labels;
        for (const Membership &m : m_account.memberships()) {
            ids << m.orgId;
            // Two teams on the same plan get the same label; the dropdown still tells them apart,
            // because its values are the org ids.
            labels.insert(m.orgId, teamLabel(m.plan));
        }
        QPointer<TeamSettingsSection> self(this);
        auto row = buildSettingsDropdownRow<QString>(
            column, m_l10n.accountActiveTeam(), active->orgId, ids, [labels](const QString &id) { return labels.value(id); },
            [self](const QString &id) {
                // Compares with the team that is active at the moment of the choice, not with the
                // one from the rebuild. Picking the active team again starts no request.
                if (self && self->m_account.activeTeam() && self->m_account.activeTeam()->orgId != id)
                    self->switchTo(id);
            });
        row.row->setObjectName(QStringLiteral("teamSwitcherRow"));
        rows->addWidget(row.row);
    }
    if (switcher && inviter)
        rows->addWidget(buildSettingsDivider(column));
    if (inviter) {
        SettingsActionRowOptions options;
        options.buttonLabel = m_l10n.accountInviteSeat();
        options.icon = accounticons::addGroup();
        options.isDestructive = false;
        options.isDisabled = m_account.isBusy();
        QPointer<TeamSettingsSection> self(this);
        auto row = buildSettingsActionRow(
            column, m_l10n.accountInviteSeat(), [self] {
                // isDisabled holds the state at the time of the rebuild, so the press checks
                // isBusy() again before it starts an invite.
                if (self && !self->m_account.isBusy())
                    self->invite();
            },
            options);
        row.row->setObjectName(QStringLiteral("teamInviteRow"));
        row.control->setObjectName(QStringLiteral("teamInviteButton"));
        rows->addWidget(row.row);
    }
    m_content = new SettingsCard(column, this);
    layout()->addWidget(m_content);
}

// Takes orgId by value: the dropdown passes a reference, which need not live until the coroutine
// resumes.
QCoro::Task<void> TeamSettingsSection::switchTo(QString orgId)
{
    QPointer<TeamSettingsSection> self(this);
    auto change = m_account.setActiveTeam(orgId);
    co_await std::move(change);
    // The section may have been deleted during the wait, so self is tested before this or a member
    // is touched. A hidden section shows no toast.
    if (self && self->isVisible())
        showAccountErrorToast(this, m_account, m_l10n);
}

QCoro::Task<void> TeamSettingsSection::invite()
{
    QPointer<TeamSettingsSection> self(this);
    auto create = m_account.generateInvite();
    const std::optional<QString> code = co_await std::move(create);
    // A code that arrives after the section was deleted or hidden is not shown.
    if (!self || !self->isVisible())
        co_return;
    // No value means that the invite was not created; the account carries the error for the toast.
    if (!code) {
        showAccountErrorToast(this, m_account, m_l10n);
        co_return;
    }
    auto dialog = showInviteCodeDialog(this, *code, m_l10n);
    // Stays suspended until the dialog closes. No member is used after that, so self needs no
    // further test.
    co_await std::move(dialog);
}

}  // namespace qf

#include "team_settings_section.moc"
