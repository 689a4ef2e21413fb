// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/settings/shared_team_account.h"
#include "core/ui/widgets/settings_button.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace qf {

class AppLocalizations;
class KitText;
class SettingsButton;

// The frame of the marked-points and routes sections: an optional header with the number of
// items, then one card with an export row and a clear-all row. Clearing is reserved to the
// owner of a team the user works in; after a deletion the clear button reads "Done" and is
// disabled for justDeletedMs.
class ItemsSettingsSection : public QWidget {
    Q_OBJECT
public:
    struct Params {
        bool showHeader = true;
        SharedTeamAccountLookup teamAccount;  // empty: never in a team
        int justDeletedMs = 3000;
    };

    bool justDeleted() const { return m_justDeleted; }
    SettingsButton *exportButton() const { return m_exportButton.data(); }
    SettingsButton *clearButton() const { return m_clearButton.data(); }

    // The same as a press on the buttons; the tasks end when the flows do.
    QCoro::Task<void> exportAll();
    QCoro::Task<void> deleteAll();

protected:
    struct Texts {
        QString header;
        QString exportLabel;
        QString clearLabel;
        QString ownerOnlyTitle;
        QString ownerOnlyMessage;  // filled with the owner's e-mail
        QString deleteTitle;
        QString deleteMessageShared;  // filled with the owner's e-mail
        QString deleteMessage;
    };

    ItemsSettingsSection(Params params, QWidget *parent);

    // Derived constructors call this once their own members are set.
    void build();
    // Updates the count in the header; derived classes call it when their table changes.
    void refreshCount();

    virtual Texts texts(const AppLocalizations &l, const QString &ownerEmail) const = 0;
    virtual int itemCount() const = 0;
    virtual QString exportDocument() const = 0;
    virtual QString exportFileName() const = 0;
    virtual QString exportReviewSource() const = 0;
    virtual QString deleteReviewSource() const = 0;
    virtual QCoro::Task<void> deleteItems() = 0;

private:
    void setJustDeleted(bool justDeleted);
    void rebuild(const AppLocalizations &l);
    void applyClearButton();

    Params m_params;
    bool m_justDeleted = false;
    QTimer m_justDeletedTimer;
    QPointer<QWidget> m_content;
    QPointer<KitText> m_countText;
    QPointer<SettingsButton> m_exportButton;
    QPointer<SettingsButton> m_clearButton;
    QString m_doneLabel;
    QString m_resetLabel;
};

}  // namespace qf
