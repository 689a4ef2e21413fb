// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qf {

class SettingsButton;
class SettingsTextField;

// The frame both dialogs share: a barrier over the whole window that takes every press, and a
// card at most of(420) wide, of(40) from the window's sides and of(24) from its top and bottom,
// with the title, the body and a row of buttons at the end. A press on the barrier or Escape
// dismisses the dialog; the dialog deletes itself once it has answered.
class AppDialogFrame : public QWidget {
    Q_OBJECT
public:
    AppDialogFrame(const QString &title, QWidget *window);

    QWidget *card() const { return m_card; }
    QRect cardGeometry() const;

protected:
    void addBody(QWidget *body);
    SettingsButton *addButton(const QString &label, const QColor &color, std::function<void()> onPressed);
    virtual void dismiss() = 0;
    // True the first time only: a dialog answers once.
    bool claimAnswer();
    // Hides the dialog now and deletes it from the event loop.
    void closeAnswered();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_card;
    QVBoxLayout *m_column;
    QWidget *m_buttons;
    bool m_answered = false;
};

class AppConfirmDialog : public AppDialogFrame {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString message;
        std::optional<QString> cancelLabel;  // none: the confirm button alone
        QString confirmLabel;
        bool isDestructive = true;           // red confirm button; brand blue otherwise
    };

    AppConfirmDialog(const Params &params, QWidget *window);
    ~AppConfirmDialog() override;

    SettingsButton *confirmButton() const { return m_confirm; }
    SettingsButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    // true: confirmed; false: cancelled; none: closed otherwise.
    void answered(std::optional<bool> answer);

protected:
    void dismiss() override { answer(std::nullopt); }

private:
    void answer(std::optional<bool> a);

    SettingsButton *m_confirm = nullptr;
    SettingsButton *m_cancel = nullptr;
};

class AppInputDialog : public AppDialogFrame {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString hint;
        QString cancelLabel;
        QString confirmLabel;
    };

    AppInputDialog(const Params &params, QWidget *window);
    ~AppInputDialog() override;

    SettingsTextField *field() const { return m_field; }
    SettingsButton *confirmButton() const { return m_confirm; }
    SettingsButton *cancelButton() const { return m_cancel; }
    // Trims the text; closes with it when not empty, otherwise stays open.
    void submit();

Q_SIGNALS:
    void answered(std::optional<QString> text);

protected:
    void dismiss() override { answer(std::nullopt); }
    void showEvent(QShowEvent *event) override;

private:
    void answer(std::optional<QString> a);

    SettingsTextField *m_field;
    SettingsButton *m_confirm;
    SettingsButton *m_cancel;
};

// Shows the confirm dialog over context's window; true when confirmed, false when cancelled,
// none when closed otherwise (a press outside it, Escape, the window going away).
QCoro::Task<std::optional<bool>> showAppConfirmDialog(QWidget *context, QString title, QString message,
                                                      QString confirmLabel,
                                                      std::optional<QString> cancelLabel = std::nullopt,
                                                      bool isDestructive = true);

// Shows the one-field input dialog; its text is upper-cased as typed. The trimmed text when it
// was submitted non-empty, none when cancelled or closed otherwise.
QCoro::Task<std::optional<QString>> showAppInputDialog(QWidget *context, QString title, QString hint,
                                                       QString cancelLabel, QString confirmLabel);

}  // namespace qf
