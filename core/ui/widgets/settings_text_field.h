// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

#include <functional>
#include <optional>

namespace qf {

class OutsidePressWatcher;

enum class TextCapitalization { none, characters, words, sentences };
enum class KeyboardType { text, number, decimal, email, url, phone };

// The kit's single-line text field: monospace text on a white rounded surface whose border turns
// brand blue while focused. A press anywhere outside it takes its focus away. The widget holds
// the text itself (it is the caller's editing controller).
class SettingsTextField : public QLineEdit {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onEditingComplete;
        std::function<void(const QString &)> onChanged;
        std::optional<KeyboardType> keyboardType;  // none: plain text
        std::optional<QString> hintText;
        TextCapitalization textCapitalization = TextCapitalization::none;
        bool autocorrect = true;
        bool enabled = true;
        Qt::Alignment textAlign = Qt::AlignLeft;
    };

    SettingsTextField(Params params, QWidget *parent);
    ~SettingsTextField() override;

    QColor borderColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();

    Params m_params;
    OutsidePressWatcher *m_outside;
};

}  // namespace qf
