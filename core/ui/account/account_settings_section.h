// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

namespace qf {

class AccountViewModel;
class AppLocalizations;
class TeamSettingsSection;

// Why the sign-in dialog is shown; chooses its title and prompt.
enum class SignInPurpose { teamAccess, redeemInvite };

// The account block of the settings screen: sign-in with an e-mailed code, invite redemption and
// sign-out, with the team block below it for owners and members of several teams. Shows nothing
// when the identity service or the backend is not configured. With showHeader (the single-column
// layout) it carries its own header, the team owner's address on the right while signed in.
class AccountSettingsSection final : public QWidget {
    Q_OBJECT
public:
    AccountSettingsSection(AccountViewModel &account, const AppLocalizations &l10n, bool showHeader,
                           QWidget *parent = nullptr);
    ~AccountSettingsSection() override;

    TeamSettingsSection *teamSection() const { return m_team; }

private:
    void rebuild();
    QCoro::Task<void> signIn();
    QCoro::Task<void> redeemSignedOut();
    QCoro::Task<void> redeemSignedIn();
    QCoro::Task<void> signOut();

    AccountViewModel &m_account;
    const AppLocalizations &m_l10n;
    const bool m_showHeader;
    QWidget *m_content = nullptr;
    TeamSettingsSection *m_team;
    QWidget *m_teamGap;
};

// Shows the sign-in dialog over context's window; completes when it closes.
QCoro::Task<void> showSignInDialog(QWidget *context, AccountViewModel &account, const AppLocalizations &l10n,
                                   SignInPurpose purpose);

// True when signed in, asking for a sign-in first (for the redemption of an invite) when not;
// false when the account is not configured or the user closed the dialog without signing in.
QCoro::Task<bool> ensureAccountSignedIn(QWidget *context, AccountViewModel &account, const AppLocalizations &l10n);

}  // namespace qf
