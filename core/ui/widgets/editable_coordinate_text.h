// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/text_style.h"

#include <QLineEdit>

#include <functional>
#include <optional>

namespace qf {

class OutsidePressWatcher;

// Coordinates shown as text that the user may overwrite in place. Enter, a press outside it or
// any other loss of focus submits; a refused text is replaced by the caller's text. Each edit is
// submitted once, however it ends.
class EditableCoordinateText : public QLineEdit {
    Q_OBJECT
public:
    struct Params {
        QString text;
        bool editable = false;
        Qt::Alignment textAlign = Qt::AlignLeft;
        std::optional<double> fontSize;  // none: of(13)
        std::optional<QColor> color;     // colour while editable; none: brand blue
        std::optional<int> fontWeight;
        std::optional<Qt::CursorShape> mouseCursor;
        bool monospace = false;  // true: the chart overlay style with its glow
        std::function<bool(const QString &)> onSubmit;  // false refuses the text
        std::function<void(bool)> onEditingChanged;
    };

    EditableCoordinateText(Params params, QWidget *parent);
    ~EditableCoordinateText() override;

    // The caller's new text; shown unless an edit is in progress.
    void setSourceText(const QString &text);
    QString sourceText() const { return m_params.text; }
    void setEditable(bool editable);
    const TextStyle &textStyle() const { return m_style; }
    bool isListeningOutside() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyStyle();
    void submit();

    Params m_params;
    TextStyle m_style;
    OutsidePressWatcher *m_outside;
    bool m_editPending = false;
    bool m_sourceChangedWhileEditing = false;
};

}  // namespace qf
