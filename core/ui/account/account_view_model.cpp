// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/account/account_view_model.h"

#include "core/data/services/sharing/auth_service.h"
#include "core/data/services/sharing/backend_api_client.h"
#include "core/data/services/sharing/device_id_service.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/widgets/app_scale.h"


#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace qf {

// Drives the sign-in, sign-out and team operations of one account and publishes their state to the
// interface. User operations wrap their service calls in a lambda and pass it to run(), which
// admits one at a time, turns exceptions into an AccountError and emits changed() before and after
// the work. Lambdas that change the account or the team also await accountChanged(). refresh() and
// applyRemoteMembershipChange() work outside run() and record no error.
QString accountErrorName(AccountError error)
{
    switch (error) {
    case AccountError::signIn: return QStringLiteral("AccountError.signIn");
    case AccountError::invalidEmail: return QStringLiteral("AccountError.invalidEmail");
    case AccountError::verifyCode: return QStringLiteral("AccountError.verifyCode");
    case AccountError::signOut: return QStringLiteral("AccountError.signOut");
    case AccountError::joinTeam: return QStringLiteral("AccountError.joinTeam");
    case AccountError::createInvite: return QStringLiteral("AccountError.createInvite");
    case AccountError::switchTeam: return QStringLiteral("AccountError.switchTeam");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new enumerator is not handled.
    return {};
}

QString accountErrorMessage(AccountError error, const AppLocalizations &l10n)
{
    switch (error) {
    case AccountError::signIn: return l10n.accountUnableToSignIn();
    case AccountError::invalidEmail: return l10n.accountInvalidEmail();
    case AccountError::verifyCode: return l10n.accountUnableToVerifyCode();
    case AccountError::signOut: return l10n.accountUnableToSignOut();
    case AccountError::joinTeam: return l10n.accountUnableToJoinTeam();
    case AccountError::createInvite: return l10n.accountUnableToCreateInvite();
    case AccountError::switchTeam: return l10n.accountUnableToSwitchTeam();
    }
    return {};
}

AccountViewModel::AccountViewModel(BackendApiClient &backend, AuthService &auth, MembershipService &memberships,
                                   Callback onAccountChanged, QObject *parent)
    : QObject(parent), m_backend(backend), m_auth(auth), m_memberships(memberships),
      m_onAccountChanged(std::move(onAccountChanged)),
      m_stage(auth.isSignedIn() ? AccountStage::signedIn : AccountStage::signedOut)
{
    // Forwarded directly, so changed() can also arrive in the middle of an operation, while
    // isBusy() is true and the stage is not yet updated.
    connect(&m_memberships, &MembershipService::changed, this, &AccountViewModel::changed);
}

AccountViewModel::~AccountViewModel() = default;

std::optional<QString> AccountViewModel::email() const
{
    return m_auth.email();
}

bool AccountViewModel::isConfigured() const
{
    return m_auth.isConfigured() && m_backend.isConfigured();
}

QString AccountViewModel::teamOwnerEmail() const
{
    const auto team = activeTeam();
    if (team && team->ownerEmail)
        return *team->ownerEmail;
    return email().value_or(QString());
}

// Calling an empty std::function throws, hence the check. An exception from the callback passes on
// to the awaiting operation, where run() records it as that operation's error.
QCoro::Task<void> AccountViewModel::accountChanged()
{
    if (!m_onAccountChanged)
        co_return;
    auto callback = m_onAccountChanged();
    co_await std::move(callback);
}

// m_busy is tested and set with no suspension between, so a second call sees it and is dropped.
// The first changed() announces the busy state with the old error cleared. A false result covers a
// dropped call, a failure and a view model destroyed during the work.
QCoro::Task<bool> AccountViewModel::run(Callback work, AccountError error)
{
    if (m_busy)
        co_return false;
    QPointer<AccountViewModel> self(this);
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    bool ok = true;
    try {
        // work is a by-value parameter, so the closure stays in this frame until its task ends.
        // The lambda coroutines read their captures from that closure after each suspension.
        auto task = work();
        co_await std::move(task);
    } catch (const std::exception &e) {
        ok = false;
        AccountError mapped = error;
        // Replaces the caller's error when the service rejects the address. With startSignIn(),
        // code "InvalidParameterException" and message "Invalid Email format" give invalidEmail
        // instead of signIn; the same code with a message that lacks "email" stays signIn.
        if (const auto *auth = dynamic_cast<const AuthException *>(&e)) {
            if (auth->code == QLatin1String("InvalidParameterException")
                && auth->message.toLower().contains(QLatin1String("email")))
                mapped = AccountError::invalidEmail;
        }
        qDebug().noquote() << "Account error (" % accountErrorName(error) % QStringLiteral("): ")
                                  % QString::fromUtf8(e.what()) % QLatin1Char('\n');
        if (self)
            m_error = mapped;
    } catch (...) {
        ok = false;
        qDebug().noquote() << "Account error (" % accountErrorName(error) % QStringLiteral("): unknown failure\n");
        if (self)
            m_error = error;
    }
    if (!self)
        co_return false;
    // Cleared before the signal, so listeners that read isBusy() enable their controls again.
    m_busy = false;
    Q_EMIT changed();
    co_return ok;
}

// Takes the stage from the auth service alone: when that is not signed in, codeSent also falls
// back to signedOut. Exceptions go to the awaiting caller, and isBusy() stays unchanged.
QCoro::Task<void> AccountViewModel::refresh()
{
    QPointer<AccountViewModel> self(this);
    if (m_auth.isSignedIn()) {
        m_stage = AccountStage::signedIn;
        auto memberships = m_memberships.refresh();
        co_await std::move(memberships);
        if (!self)
            co_return;
        auto callback = accountChanged();
        co_await std::move(callback);
        if (!self)
            co_return;
    } else {
        m_stage = AccountStage::signedOut;
    }
    Q_EMIT changed();
}

QCoro::Task<void> AccountViewModel::startSignIn(QString email)
{
    auto op = run(
        [this, email]() -> QCoro::Task<void> {
            auto send = m_auth.startSignIn(email);
            co_await std::move(send);
            // Set only after the send succeeded; a failure leaves the stage as it was, and the
            // dialog stays on the address field.
            m_pendingEmail = email.trimmed();
            m_stage = AccountStage::codeSent;
        },
        AccountError::signIn);
    co_await std::move(op);
}

QCoro::Task<void> AccountViewModel::submitCode(QString code)
{
    auto op = run(
        [this, code]() -> QCoro::Task<void> {
            auto verify = m_auth.submitCode(code);
            co_await std::move(verify);
            // Memberships are refreshed before the stage changes, so whoever sees signedIn after
            // this can already read orgId(). The stage is set before accountChanged(), so the
            // callback runs with the account signed in.
            auto memberships = m_memberships.refresh();
            co_await std::move(memberships);
            m_stage = AccountStage::signedIn;
            auto callback = accountChanged();
            co_await std::move(callback);
        },
        AccountError::verifyCode);
    co_await std::move(op);
}

// Keeps m_pendingEmail, so the next sign-in dialog offers the same address again.
void AccountViewModel::cancelCodeEntry()
{
    m_stage = AccountStage::signedOut;
    m_error.reset();
    Q_EMIT changed();
}

QCoro::Task<void> AccountViewModel::signOut()
{
    auto op = run(
        [this]() -> QCoro::Task<void> {
            auto out = m_auth.signOut();
            co_await std::move(out);
            auto memberships = m_memberships.refresh();
            co_await std::move(memberships);
            auto callback = accountChanged();
            co_await std::move(callback);
            m_stage = AccountStage::signedOut;
            m_pendingEmail.clear();
        },
        AccountError::signOut);
    co_await std::move(op);
}

QCoro::Task<void> AccountViewModel::redeemInvite(QString code)
{
    auto op = run(
        [this, code]() -> QCoro::Task<void> {
            const QString device = m_memberships.deviceIds().getOrCreate();
            // The code is normalised first: " ab12cd " is sent as "AB12CD". The joined team is
            // then made active before the refresh, so accountChanged() runs with the new team
            // chosen.
            auto redeem = m_backend.redeemInvite(code.trimmed().toUpper(), device);
            const QString orgId = co_await std::move(redeem);
            auto choose = m_memberships.setActiveOrg(orgId);
            co_await std::move(choose);
            auto memberships = m_memberships.refresh();
            co_await std::move(memberships);
            auto callback = accountChanged();
            co_await std::move(callback);
        },
        AccountError::joinTeam);
    co_await std::move(op);
}

QCoro::Task<void> AccountViewModel::setActiveTeam(QString orgId)
{
    auto op = run(
        [this, orgId]() -> QCoro::Task<void> {
            auto choose = m_memberships.setActiveOrg(orgId);
            co_await std::move(choose);
            auto callback = accountChanged();
            co_await std::move(callback);
        },
        AccountError::switchTeam);
    co_await std::move(op);
}

QCoro::Task<std::optional<QString>> AccountViewModel::generateInvite()
{
    const auto team = orgId();
    if (!team)
        co_return std::nullopt;
    // run() reports only success or failure, so the invite code travels through this slot, which
    // the closure and this coroutine own together.
    auto code = std::make_shared<std::optional<QString>>();
    auto op = run(
        [this, team, code]() -> QCoro::Task<void> {
            auto create = m_backend.createInvite(*team);
            *code = co_await std::move(create);
        },
        AccountError::createInvite);
    const bool ok = co_await std::move(op);
    co_return ok ? *code : std::nullopt;
}

// Uses a flag of its own instead of m_busy, so the controls stay enabled during a refresh the user
// did not ask for. A failure is swallowed for the same reason, and the flag is reset on both
// paths.
QCoro::Task<void> AccountViewModel::applyRemoteMembershipChange()
{
    if (!m_auth.isSignedIn() || m_busy || m_refreshingMemberships)
        co_return;
    QPointer<AccountViewModel> self(this);
    m_refreshingMemberships = true;
    try {
        const bool hadTeam = !m_memberships.memberships().isEmpty();
        auto memberships = m_memberships.refresh();
        co_await std::move(memberships);
        // The callback runs only when having any team at all changes: from 0 to 1 membership it
        // runs, from 1 to 2 it does not. changed() follows in both cases.
        if (self && hadTeam != !m_memberships.memberships().isEmpty()) {
            auto callback = accountChanged();
            co_await std::move(callback);
        }
        if (self)
            Q_EMIT changed();
    } catch (...) {
    }
    if (self)
        m_refreshingMemberships = false;
}

void showAccountErrorToast(QWidget *context, const AccountViewModel &account, const AppLocalizations &l10n)
{
    const auto error = account.error();
    if (!error || !context || !context->window())
        return;
    QWidget *window = context->window();
    const ScaleContext c = ScaleContext::from(window);
    auto *toast = new QLabel(accountErrorMessage(*error, l10n), window);
    toast->setObjectName(QStringLiteral("accountErrorToast"));
    toast->setWordWrap(true);
    toast->setAlignment(Qt::AlignCenter);
    toast->setFont(AppScale::body(c).font());
    const int pad = int(AppScale::of(c, 12));
    toast->setContentsMargins(pad, pad, pad, pad);
    toast->setStyleSheet(QStringLiteral("QLabel { background: rgba(30,30,30,230); color: white; border-radius: %1px; }")
                             .arg(int(AppScale::of(c, 8))));
    // At scale 1 a 400-wide window gives min(368, 420) = 368, and a 1000-wide one gives 420. A
    // window narrower than the margin would give a negative width, so 1 is the floor. The width is
    // fixed before adjustSize() because the wrapped text's height depends on it, and move() needs
    // that height.
    const int width = std::min(window->width() - int(AppScale::of(c, 32)), int(AppScale::of(c, 420)));
    toast->setFixedWidth(std::max(width, 1));
    toast->adjustSize();
    toast->move((window->width() - toast->width()) / 2, window->height() - toast->height() - int(AppScale::of(c, 24)));
    toast->show();
    toast->raise();
    // The toast is the timer's receiver, so if the window destroys it earlier, the call is
    // dropped.
    QTimer::singleShot(4000, toast, &QObject::deleteLater);
}

// Accepts null, so callers without an account can pass it straight in. The signed-in address
// counts as the owner address when the team names none.
AccountViewModel *sharedTeamAccount(AccountViewModel *account)
{
    if (!account || account->stage() != AccountStage::signedIn || !account->orgId()
        || account->teamOwnerEmail().isEmpty())
        return nullptr;
    return account;
}

}  // namespace qf
