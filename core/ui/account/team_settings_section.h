// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace qf {

class AccountViewModel;
class AppLocalizations;

// The team block of the account section: the switcher of the active team (with more than one
// team) and, for the owner of the active team, the button that creates an invite. Keeps no data
// of its own and rebuilds on every change of the account; shows nothing while signed out, without
// a team or with neither row. Refreshes the memberships once, after it is first shown.
class TeamSettingsSection final : public QWidget {
    Q_OBJECT
public:
    TeamSettingsSection(AccountViewModel &account, const AppLocalizations &l10n, QWidget *parent = nullptr);
    ~TeamSettingsSection() override;

    // Shown while it has rows.
    bool hasContent() const { return m_hasContent; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QCoro::Task<void> switchTo(QString orgId);
    QCoro::Task<void> invite();

    AccountViewModel &m_account;
    const AppLocalizations &m_l10n;
    QWidget *m_content = nullptr;
    bool m_hasContent = false;
    bool m_refreshed = false;
};

// The label of a team in the switcher: its plan with the first character in upper case.
QString teamLabel(const QString &plan);

// Shows a new invite code with Done and a share button that puts the invite message on the
// clipboard; completes when the dialog closes.
QCoro::Task<void> showInviteCodeDialog(QWidget *context, QString code, const AppLocalizations &l10n);

}  // namespace qf
