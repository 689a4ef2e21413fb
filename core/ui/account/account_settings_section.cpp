// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/account/account_settings_section.h"

#include "core/l10n/app_localizations.h"
#include "core/ui/account/account_icons.h"
#include "core/ui/account/account_view_model.h"
#include "core/ui/account/closing_dialog.h"
#include "core/ui/account/dialog_closed.h"
#include "core/ui/account/team_settings_section.h"
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_rows.h"
#include "core/ui/widgets/settings_text_field.h"

#include <QPointer>
#include <QVBoxLayout>


namespace qf {

namespace {

// The e-mail address, then the code, in one dialog that follows the account as it changes: the
// code field replaces the address field once the code was sent, a failure shows under the field.
class SignInDialog final : public ClosingDialog {
    Q_OBJECT
public:
    // The prompt, fields, error text and buttons are built once and kept; refresh() shows, hides
    // and relabels them. The dialog stores references to account and l10n, so both must outlive
    // it. If the account is already at codeSent, the dialog opens on the code field.
    SignInDialog(AccountViewModel &account, const AppLocalizations &l10n, SignInPurpose purpose, QWidget *window)
        : ClosingDialog(purpose == SignInPurpose::redeemInvite ? l10n.accountJoinTeamTitle() : l10n.accountSignIn(),
                         window),
          m_account(account), m_l10n(l10n), m_purpose(purpose)
    {
        setObjectName(QStringLiteral("signInDialog"));
        const ScaleContext c = ScaleContext::from(window);
        auto *body = new QWidget(this);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(px(AppScale::of(c, 10)));
        m_prompt = new KitText(QString(), AppScale::body(c), body);
        m_prompt->setObjectName(QStringLiteral("signInPrompt"));
        column->addWidget(m_prompt);
        column->addSpacing(px(AppScale::of(c, 6)));

        SettingsTextField::Params email;
        email.keyboardType = KeyboardType::email;
        email.hintText = l10n.accountEmailHint();
        email.autocorrect = false;
        email.onEditingComplete = [this] { sendCode(); };
        m_email = new SettingsTextField(std::move(email), body);
        m_email->setObjectName(QStringLiteral("signInEmail"));
        // Still filled after a cancelled code entry, which keeps pendingEmail(); empty after a
        // completed sign-out, which clears it.
        m_email->setText(account.pendingEmail());
        column->addWidget(m_email);

        SettingsTextField::Params code;
        code.keyboardType = KeyboardType::number;
        code.hintText = l10n.accountCodeHint();
        code.autocorrect = false;
        code.onEditingComplete = [this] { submitCode(); };
        m_code = new SettingsTextField(std::move(code), body);
        m_code->setObjectName(QStringLiteral("signInCode"));
        column->addWidget(m_code);

        m_error = new KitText(QString(), AppScale::body(c).withColor(palette::color(palette::kDestructive)), body);
        m_error->setObjectName(QStringLiteral("signInError"));
        column->addWidget(m_error);
        addBody(body);

        m_cancel = addButton(l10n.accountCancel(), palette::color(palette::kInk), [this] { cancel(); });
        m_cancel->setObjectName(QStringLiteral("signInCancel"));
        m_primary = addButton(l10n.accountSendCode(), palette::color(palette::kBrand), [this] { primary(); });
        m_primary->setObjectName(QStringLiteral("signInPrimary"));
        // Connected and refreshed last, because refresh() dereferences the children created above.
        connect(&m_account, &AccountViewModel::changed, this, &SignInDialog::refresh);
        refresh();
    }

private:
    bool codeStage() const { return m_account.stage() == AccountStage::codeSent; }

    // Derives the whole look from the account's stage, busy flag and error and keeps no state of
    // its own, so it can run on any changed(), however often that comes.
    void refresh()
    {
        const bool busy = m_account.isBusy();
        const bool code = codeStage();
        m_prompt->setText(code ? m_l10n.accountCodeSentTo(m_account.pendingEmail())
                               : m_purpose == SignInPurpose::redeemInvite ? m_l10n.accountRedeemInvitePrompt()
                                                                          : m_l10n.accountSignInPrompt());
        m_email->setVisible(!code);
        m_code->setVisible(code);
        m_email->setEnabled(!busy);
        m_code->setEnabled(!busy);
        const auto error = m_account.error();
        m_error->setVisible(error.has_value());
        m_error->setText(error ? accountErrorMessage(*error, m_l10n) : QString());
        // Cancel is disabled during an operation because cancelCodeEntry() does not go through the
        // view model's run() and would change the stage under a running submitCode(). The params
        // are copied, edited and set back so that the fields not named here keep their values.
        SettingsButton::Params cancel = m_cancel->params();
        cancel.isDisabled = busy;
        m_cancel->setParams(cancel);
        SettingsButton::Params primary = m_primary->params();
        primary.label = code ? m_l10n.accountVerify() : m_l10n.accountSendCode();
        primary.isDisabled = busy;
        m_primary->setParams(primary);
        // Disabling a focused field takes its focus away, so after a failed code check the field
        // gets it back here, once the account is idle.
        if (code && !busy)
            m_code->setFocus();
    }

    void primary()
    {
        if (codeStage())
            submitCode();
        else
            sendCode();
    }

    // The returned task is dropped, but the operation runs on. Its outcome arrives through
    // changed(): success moves the stage to codeSent and refresh() swaps the fields, failure shows
    // the error and leaves the address in place.
    void sendCode()
    {
        if (!m_account.isBusy())
            m_account.startSignIn(m_email->text());
    }

    void submitCode() { runSubmit(); }

    // Closes the dialog only when the code led to a sign-in. After a rejected code the stage is
    // still codeSent, so the dialog stays open with the typed code and the error.
    QCoro::Task<void> runSubmit()
    {
        if (m_account.isBusy())
            co_return;
        // The dialog can be destroyed while the check runs. self has to be tested before
        // m_account, because that reference is itself a member of the dialog.
        QPointer<SignInDialog> self(this);
        auto verify = m_account.submitCode(m_code->text());
        co_await std::move(verify);
        if (self && m_account.stage() == AccountStage::signedIn)
            finish();
    }

    void cancel() { runCancel(); }

    // Nothing is awaited here, so the body runs to its end within the call. Resetting the stage
    // makes the next dialog start with the address; otherwise it would open on the code field
    // again.
    QCoro::Task<void> runCancel()
    {
        if (codeStage()) {
            m_code->clear();
            m_account.cancelCodeEntry();
        }
        finish();
        co_return;
    }

    void finish() override
    {
        // Closed, it no longer follows the account; a second finish finds nothing to undo.
        disconnect(&m_account, nullptr, this, nullptr);
        ClosingDialog::finish();
    }

    AccountViewModel &m_account;
    const AppLocalizations &m_l10n;
    const SignInPurpose m_purpose;
    KitText *m_prompt;
    SettingsTextField *m_email;
    SettingsTextField *m_code;
    KitText *m_error;
    SettingsButton *m_cancel;
    SettingsButton *m_primary;
};

}  // namespace

// With a null context the task completes at once and no dialog appears. It carries no result:
// callers read the outcome from account.stage().
QCoro::Task<void> showSignInDialog(QWidget *context, AccountViewModel &account, const AppLocalizations &l10n,
                                   SignInPurpose purpose)
{
    if (!context)
        co_return;
    auto *dialog = new SignInDialog(account, l10n, purpose, context->window());
    dialog->show();
    DialogClosed<SignInDialog> closed{dialog};
    co_await closed;
}

QCoro::Task<bool> ensureAccountSignedIn(QWidget *context, AccountViewModel &account, const AppLocalizations &l10n)
{
    if (!account.isConfigured())
        co_return false;
    if (account.stage() == AccountStage::signedIn)
        co_return true;
    // The account may be destroyed while the dialog is open, so the reference is used again only
    // after guard shows that it is alive.
    QPointer<AccountViewModel> guard(&account);
    auto dialog = showSignInDialog(context, account, l10n, SignInPurpose::redeemInvite);
    co_await std::move(dialog);
    co_return guard && account.stage() == AccountStage::signedIn;
}

AccountSettingsSection::AccountSettingsSection(AccountViewModel &account, const AppLocalizations &l10n, bool showHeader,
                                               QWidget *parent)
    : QWidget(parent), m_account(account), m_l10n(l10n), m_showHeader(showHeader)
{
    setObjectName(QStringLiteral("accountSettingsSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The team block lives as long as the section: it refreshes the memberships when first shown.
    m_teamGap = new QWidget(this);
    m_teamGap->setFixedHeight(px(AppScale::of(this, 12)));
    m_team = new TeamSettingsSection(account, l10n, this);
    layout->addWidget(m_teamGap);
    layout->addWidget(m_team);
    connect(&m_account, &AccountViewModel::changed, this, &AccountSettingsSection::rebuild);
    rebuild();
}

AccountSettingsSection::~AccountSettingsSection() = default;

// Discards the header and rows and builds them anew from the current account state. The gap and
// the team block are kept across calls and only shown or hidden.
void AccountSettingsSection::rebuild()
{
    if (m_content) {
        // A row's own button can lead here: signOut() makes the view model emit changed() before
        // the click handler returns. Deleting at once would destroy that button under its handler,
        // so deletion waits for the event loop, and hide() takes the old rows out of view
        // meanwhile.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (!m_account.isConfigured()) {
        m_teamGap->hide();
        m_team->hide();
        return;
    }
    const bool signedIn = m_account.stage() == AccountStage::signedIn;
    const bool busy = m_account.isBusy();
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_showHeader) {
        const std::optional<QString> value =
            signedIn && !m_account.teamOwnerEmail().isEmpty() ? std::optional<QString>(m_account.teamOwnerEmail())
                                                              : std::nullopt;
        column->addWidget(buildSettingsSectionHeader(m_content, m_l10n.settingsAccountSection(), value));
    }

    auto *rows = new QWidget;
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    QPointer<AccountSettingsSection> self(this);
    // Called only during this rebuild, so it can capture locals by reference; the pressed handlers
    // live longer and hold self by value. Rows built while busy are disabled, and the changed()
    // that ends the operation rebuilds them enabled.
    const auto addRow = [&](const QString &label, const QIcon &icon, const char *name, std::function<void()> pressed) {
        SettingsActionRowOptions options;
        options.icon = icon;
        options.isDestructive = false;
        options.isDisabled = busy;
        auto row = buildSettingsActionRow(rows, label, std::move(pressed), options);
        row.row->setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
        row.control->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
        if (list->count() > 0)
            list->addWidget(buildSettingsDivider(rows));
        list->addWidget(row.row);
    };
    if (!signedIn) {
        addRow(m_l10n.accountSignIn(), accounticons::verifiedUser(), "accountSignIn", [self] {
            if (self)
                self->signIn();
        });
        addRow(m_l10n.accountJoinTeamTitle(), accounticons::addGroup(), "accountRedeem", [self] {
            if (self)
                self->redeem(true);
        });
    } else {
        if (!m_account.orgId()) {
            addRow(m_l10n.accountJoinTeamTitle(), accounticons::addGroup(), "accountRedeem", [self] {
                if (self)
                    self->redeem(false);
            });
        }
        addRow(m_l10n.accountSignOutLabel(), accounticons::logOut(), "accountSignOut", [self] {
            if (self)
                self->signOut();
        });
    }
    column->addWidget(new SettingsCard(rows, m_content));
    // Index 0 keeps the new content above the gap and the team block, which stay in the layout
    // between rebuilds.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_content);

    const auto team = m_account.activeTeam();
    // A plain member of one team sees no team block, since 1 > 1 is false and isOwner() is false.
    // Owning the active team, or a second membership (2 > 1), shows it.
    const bool showTeam = signedIn && !m_account.memberships().isEmpty() && team
                          && (team->isOwner() || m_account.memberships().size() > 1);
    m_teamGap->setVisible(showTeam);
    m_team->setVisible(showTeam);
}

QCoro::Task<void> AccountSettingsSection::signIn()
{
    if (m_account.stage() == AccountStage::signedIn)
        co_return;
    auto dialog = showSignInDialog(this, m_account, m_l10n, SignInPurpose::teamAccess);
    co_await std::move(dialog);
}

// Asks for the invite code first and, with signInFirst, signs in afterwards; the typed code waits
// in this coroutine while the sign-in dialog is open. Leaving the input dialog without a code ends
// it with no message.
QCoro::Task<void> AccountSettingsSection::redeem(bool signInFirst)
{
    QPointer<AccountSettingsSection> self(this);
    auto ask = showAppInputDialog(this, m_l10n.accountJoinTeamTitle(), m_l10n.accountInviteCodeHint(),
                                  m_l10n.accountCancel(), m_l10n.accountRedeem());
    const std::optional<QString> code = co_await std::move(ask);
    if (!code || !self)
        co_return;
    if (signInFirst) {
        auto signedIn = ensureAccountSignedIn(this, m_account, m_l10n);
        const bool ok = co_await std::move(signedIn);
        // The view model's submitCode() refreshes the memberships before it sets signedIn, so
        // orgId() can already name a team here, and the invite code is then left unused. self is
        // tested before m_account, which belongs to the section.
        if (!ok || !self || m_account.orgId())
            co_return;  // not signed in, or already in a team
    }
    auto redeeming = m_account.redeemInvite(*code);
    co_await std::move(redeeming);
    if (self)
        showAccountErrorToast(this, m_account, m_l10n);
}

QCoro::Task<void> AccountSettingsSection::signOut()
{
    QPointer<AccountSettingsSection> self(this);
    auto out = m_account.signOut();
    co_await std::move(out);
    // run() clears the previous error when it starts, so a toast shown here reports this sign-out
    // and not an older failure.
    if (self)
        showAccountErrorToast(this, m_account, m_l10n);
}

}  // namespace qf

#include "account_settings_section.moc"
