// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qf {

class SettingsButton;
class SettingsMenuPopup;

template <typename T>
struct SettingsMenuOption {
    T value;
    QString label;
};

// A menu-mode settings button that opens a pop-up list of options just under itself, at least
// as wide as the button, with the current option marked. It opens only while enabled and not
// busy. Options are told apart by their index; makeSettingsMenuButton maps them to values.
class SettingsMenuButton : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString label;
        QStringList options;
        std::function<void(int index)> onSelected;
        std::optional<int> initialIndex;  // the option marked as current
        bool enabled = true;
        bool busy = false;
    };

    SettingsMenuButton(Params params, QWidget *parent);
    ~SettingsMenuButton() override;

    void setLabel(const QString &label);
    void setBusy(bool busy);
    void setEnabledState(bool enabled);
    void setInitialIndex(std::optional<int> index);

    bool canOpen() const { return m_params.enabled && !m_params.busy; }
    bool isMenuOpen() const { return m_open; }
    // Opens the menu as a tap does; false when it may not open.
    bool openMenu();
    SettingsMenuPopup *popup() const { return m_popup; }
    SettingsButton *button() const { return m_button; }
    int measuredButtonWidth() const { return m_measuredWidth; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refreshButton();
    void measure();
    void onPopupChosen(int index);
    void onPopupClosed();

    Params m_params;
    SettingsButton *m_button;
    QPointer<SettingsMenuPopup> m_popup;
    bool m_open = false;
    int m_measuredWidth = -1;
};

// The pop-up list of a SettingsMenuButton: one entry per option, of(36) high, label centred.
class SettingsMenuPopup : public QWidget {
    Q_OBJECT
public:
    SettingsMenuPopup(const QStringList &options, std::optional<int> current, int minWidth, QWidget *anchor);

    std::optional<int> currentIndex() const { return m_current; }
    QRect entryRect(int index) const;
    int entryHeight() const { return m_entryHeight; }

Q_SIGNALS:
    void chosen(int index);
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int indexAt(QPoint p) const;
    void choose(int index);

    QStringList m_options;
    std::optional<int> m_current;
    int m_hover = -1;
    int m_entryHeight;
    bool m_done = false;
};

template <typename T>
SettingsMenuButton *makeSettingsMenuButton(const QString &label, const QList<SettingsMenuOption<T>> &options,
                                           std::function<void(const T &)> onSelected,
                                           const std::optional<T> &initialValue, bool enabled, bool busy,
                                           QWidget *parent)
{
    SettingsMenuButton::Params p;
    p.label = label;
    for (qsizetype i = 0; i < options.size(); ++i) {
        p.options.append(options[i].label);
        if (initialValue && !p.initialIndex && options[i].value == *initialValue)
            p.initialIndex = int(i);
    }
    p.onSelected = [options, onSelected = std::move(onSelected)](int index) {
        if (onSelected && index >= 0 && index < options.size())
            onSelected(options[index].value);
    };
    p.enabled = enabled;
    p.busy = busy;
    return new SettingsMenuButton(std::move(p), parent);
}

}  // namespace qf
