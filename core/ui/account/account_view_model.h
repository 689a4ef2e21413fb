// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/sharing/membership_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace qf {

class AppLocalizations;
class AuthService;
class BackendApiClient;

enum class AccountStage { signedOut, codeSent, signedIn };

// The account operation that failed last.
enum class AccountError { signIn, invalidEmail, verifyCode, signOut, joinTeam, createInvite, switchTeam };

QString accountErrorName(AccountError error);  // "AccountError.signIn"
QString accountErrorMessage(AccountError error, const AppLocalizations &l10n);

// The cloud account as the settings screen shows it: signed out, waiting for a code or signed in,
// the running operation, the last failure and the team memberships. One account operation runs
// at a time; a second one asked for meanwhile is dropped. After every change of account or team
// onAccountChanged runs (a share sync, then an events refresh). Emits changed() on every change.
class AccountViewModel final : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<QCoro::Task<void>()>;

    AccountViewModel(BackendApiClient &backend, AuthService &auth, MembershipService &memberships,
                     Callback onAccountChanged, QObject *parent = nullptr);
    ~AccountViewModel() override;

    AccountStage stage() const { return m_stage; }
    bool isBusy() const { return m_busy; }
    std::optional<AccountError> error() const { return m_error; }
    QString pendingEmail() const { return m_pendingEmail; }

    std::optional<QString> email() const;
    std::optional<QString> orgId() const { return m_memberships.status().orgId; }
    bool isOwner() const { return m_memberships.status().isOwner(); }
    std::optional<Membership> activeTeam() const { return m_memberships.activeMembership(); }
    const QList<Membership> &memberships() const { return m_memberships.memberships(); }
    bool isConfigured() const;
    // The active team's owner, else the signed-in address; empty when neither is known.
    QString teamOwnerEmail() const;

    QCoro::Task<void> refresh();
    QCoro::Task<void> startSignIn(QString email);
    QCoro::Task<void> submitCode(QString code);
    void cancelCodeEntry();
    QCoro::Task<void> signOut();
    QCoro::Task<void> redeemInvite(QString code);
    QCoro::Task<void> setActiveTeam(QString orgId);
    // The new code, or none when there is no active team or the creation failed.
    QCoro::Task<std::optional<QString>> generateInvite();
    // The refresh after a membership change elsewhere; skipped while an operation runs.
    QCoro::Task<void> applyRemoteMembershipChange();

Q_SIGNALS:
    void changed();

private:
    // False when it did not run (another operation was running) or failed.
    QCoro::Task<bool> run(Callback work, AccountError error);
    QCoro::Task<void> accountChanged();

    BackendApiClient &m_backend;
    AuthService &m_auth;
    MembershipService &m_memberships;
    const Callback m_onAccountChanged;
    AccountStage m_stage;
    bool m_busy = false;
    std::optional<AccountError> m_error;
    QString m_pendingEmail;
    bool m_refreshingMemberships = false;
};

// Shows the account's current error, if any, as a transient notice at the bottom of context's
// window.
void showAccountErrorToast(QWidget *context, const AccountViewModel &account, const AppLocalizations &l10n);

// The account when it is signed in to a team with a known owner address; otherwise null. The
// deletion of all points and routes asks this before it warns about shared items.
AccountViewModel *sharedTeamAccount(AccountViewModel *account);

}  // namespace qf
