// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/editable_coordinate_text.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/outside_press_watcher.h"

#include <QKeyEvent>
#include <QPainter>

#include <utility>

namespace qf {

// Runs an in-place edit from focus to submission. Gaining focus marks an edit pending and turns on
// the outside-press watcher, whose callback merely clears the focus, so a press outside ends the
// edit by the same route as any other focus loss. Submission offers the typed text to onSubmit and
// puts the source text back if it is refused. Source text that arrives while the field has focus
// is stored and shown once the focus goes.
EditableCoordinateText::EditableCoordinateText(Params params, QWidget *parent)
    : QLineEdit(parent), m_params(std::move(params)),
      m_outside(new OutsidePressWatcher(this, [this](QPointF) { clearFocus(); }))
{
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    // textEdited fires for the user's changes but not for setText, so text set by the code never
    // counts as a pending edit.
    connect(this, &QLineEdit::textEdited, this, [this] { m_editPending = true; });
    QLineEdit::setText(m_params.text);
    applyStyle();
}

EditableCoordinateText::~EditableCoordinateText()
{
    m_outside->setActive(false);
    // Removed while editing: the edit is dropped, not submitted.
    if (hasFocus() && m_params.onEditingChanged)
        m_params.onEditingChanged(false);
}

// Derives every visual and input property from m_params, so it must run again whenever one of them
// changes, as setEditable does. Sizes come from the parent's scale context.
void EditableCoordinateText::applyStyle()
{
    const ScaleContext ctx = ScaleContext::from(parentWidget());
    const QColor colour = m_params.editable ? m_params.color.value_or(palette::color(palette::kBrand))
                                            : palette::color(palette::kGrey);
    const double size = m_params.fontSize.value_or(AppScale::of(ctx, 13));
    if (m_params.monospace) {
        InfoTextStyle::Options o;
        o.fontSize = size;
        if (m_params.fontWeight)
            o.fontWeight = *m_params.fontWeight;
        m_style = InfoTextStyle::of(ctx, o).withColor(colour);
    } else {
        m_style = InfoTextStyle::mono(colour, size, m_params.fontWeight);
    }
    setFont(m_style.font(font()));
    QPalette pal = palette();
    // All three groups get the same colours, so the text looks the same in an inactive window or
    // when disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, colour);
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Highlight, palette::withAlpha(colour, 60));
        pal.setColor(group, QPalette::HighlightedText, colour);
    }
    setPalette(pal);
    setAlignment(m_params.textAlign | Qt::AlignVCenter);
    setReadOnly(!m_params.editable);
    // Without editing the field takes no focus at all, so focusInEvent and the pending edit it
    // starts stay out of play.
    setFocusPolicy(m_params.editable ? Qt::StrongFocus : Qt::NoFocus);
    if (m_params.mouseCursor)
        setCursor(*m_params.mouseCursor);
    else
        unsetCursor();
}

void EditableCoordinateText::setSourceText(const QString &text)
{
    // Compared with the last source text, not with what is displayed: passing the same text again
    // leaves a typed one alone.
    if (text == m_params.text)
        return;
    m_params.text = text;
    if (!hasFocus())
        QLineEdit::setText(text);
    else
        m_sourceChangedWhileEditing = true;
}

void EditableCoordinateText::setEditable(bool editable)
{
    m_params.editable = editable;
    applyStyle();
}

bool EditableCoordinateText::isListeningOutside() const { return m_outside->isActive(); }

void EditableCoordinateText::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    m_outside->setActive(true);
    // Pending from the moment of focus, so leaving without typing still submits the unchanged
    // text.
    m_editPending = true;
    if (m_params.onEditingChanged)
        m_params.onEditingChanged(true);
}

void EditableCoordinateText::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    m_outside->setActive(false);
    // Comes before the source text is shown, because submit reads the typed text from the field.
    // After Enter this call does nothing, as the pending flag is already cleared.
    submit();
    // What the owner set while the user typed (often the answer to this very edit) shows now.
    if (std::exchange(m_sourceChangedWhileEditing, false))
        QLineEdit::setText(m_params.text);
    if (m_params.onEditingChanged)
        m_params.onEditingChanged(false);
}

void EditableCoordinateText::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The field still has focus here, so a setSourceText made from within onSubmit only sets
        // the flag; the focus loss caused by the next line then displays it.
        submit();
        clearFocus();  // "done": the edit ends here, and the focus loss submits nothing more
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void EditableCoordinateText::submit()
{
    // Enter is followed by a focus loss; both end the same edit, which is submitted once.
    if (!m_params.editable || !m_editPending)
        return;
    // Cleared before the callback runs, so that a focus loss caused by onSubmit itself cannot
    // submit the same edit twice.
    m_editPending = false;
    // With no onSubmit the text counts as accepted and stays as typed.
    const bool accepted = m_params.onSubmit ? m_params.onSubmit(text()) : true;
    if (!accepted)
        QLineEdit::setText(m_params.text);
}

void EditableCoordinateText::paintEvent(QPaintEvent *e)
{
    if (!m_style.shadows.isEmpty()) {
        // The glow the line edit cannot draw itself, laid under its own text.
        QPainter p(this);
        constexpr int margin = 2;  // the line edit's own inset before its text
        TextStyle glowOnly = m_style;
        // A transparent text colour leaves just the shadows; the readable glyphs come from the
        // line edit's own painting afterwards.
        glowOnly.color = Qt::transparent;
        TextBlock::paint(p, QRectF(contentsRect()).adjusted(margin, 0, -margin, 0), text(), glowOnly,
                         m_params.textAlign | Qt::AlignVCenter, TextBlock::Mode::Elide, Qt::transparent, font());
    }
    QLineEdit::paintEvent(e);
}

}  // namespace qf
