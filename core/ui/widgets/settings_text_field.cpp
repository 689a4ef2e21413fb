// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/settings_text_field.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/outside_press_watcher.h"
#include "core/ui/widgets/settings_rows.h"

#include <QEvent>
#include <QPainter>
#include <QValidator>

#include <cmath>

namespace qf {

namespace {

// Upper-cases letters as they are typed.
class UpperCaseValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // The text is changed in place and reported as Acceptable, so no input is rejected.
        // QLineEdit also holds back returnPressed while its text is not acceptable, so Return
        // keeps working.
        input = input.toUpper();
        return Acceptable;
    }
};

Qt::InputMethodHints hintsFor(const SettingsTextField::Params &p)
{
    // Starts with no flags. For example, a number field without autocorrect or capitalization gets
    // ImhNoPredictiveText, ImhNoAutoUppercase and ImhDigitsOnly; the words and sentences modes add
    // no hint.
    Qt::InputMethodHints h;
    if (!p.autocorrect)
        h |= Qt::ImhNoPredictiveText;
    if (p.textCapitalization == TextCapitalization::characters)
        h |= Qt::ImhUppercaseOnly;
    else if (p.textCapitalization == TextCapitalization::none)
        h |= Qt::ImhNoAutoUppercase;
    switch (p.keyboardType.value_or(KeyboardType::text)) {
    case KeyboardType::number: h |= Qt::ImhDigitsOnly; break;
    case KeyboardType::decimal: h |= Qt::ImhFormattedNumbersOnly; break;
    case KeyboardType::email: h |= Qt::ImhEmailCharactersOnly; break;
    case KeyboardType::url: h |= Qt::ImhUrlCharactersOnly; break;
    case KeyboardType::phone: h |= Qt::ImhDialableCharactersOnly; break;
    case KeyboardType::text: break;
    }
    return h;
}

}  // namespace

// The watcher stays inactive until focusInEvent turns it on; its callback then drops the focus,
// and focusOutEvent turns it off again.
SettingsTextField::SettingsTextField(Params params, QWidget *parent)
    : QLineEdit(parent), m_params(std::move(params)),
      m_outside(new OutsidePressWatcher(this, [this](QPointF) { clearFocus(); }))
{
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAlignment(m_params.textAlign | Qt::AlignVCenter);
    setEnabled(m_params.enabled);
    setInputMethodHints(hintsFor(m_params));
    if (m_params.hintText)
        setPlaceholderText(*m_params.hintText);
    // Hardware keyboards ignore the hint; typed letters are upper-cased here instead.
    if (m_params.textCapitalization == TextCapitalization::characters)
        setValidator(new UpperCaseValidator(this));
    // textChanged also fires for setText, unlike textEdited. A caller that sets text without
    // wanting onChanged has to block the signals, as buildSettingsTextFieldRow does.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_params.onChanged)
            m_params.onChanged(t);
    });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (m_params.onEditingComplete)
            m_params.onEditingComplete();
    });
    applyStyle();
}

// Turned off while the field is still whole, because the watcher's callback calls clearFocus on
// it.
SettingsTextField::~SettingsTextField() { m_outside->setActive(false); }

void SettingsTextField::applyStyle()
{
    const ScaleContext ctx = ScaleContext::from(parentWidget());
    setFont(AppScale::settingsFieldValue(ctx).font(font()));
    QPalette pal = palette();
    const QColor ink = palette::withAlpha(palette::kInk, isEnabled() ? 255 : 100);
    // The Disabled group is set as well, otherwise Qt would use its own grey there. Base is
    // transparent so that the surface drawn in paintEvent shows through.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, ink);
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::PlaceholderText, palette::withAlpha(palette::kGrey, 140));
        pal.setColor(group, QPalette::Highlight, palette::withAlpha(palette::kBrand, 60));
        pal.setColor(group, QPalette::HighlightedText, ink);
    }
    setPalette(pal);
    const int pad = int(std::lround(settingsControlPadding(ctx)));
    // The padding is set as text margins, so the text is inset while the border still follows the
    // widget's full rectangle.
    setTextMargins(pad, 0, pad, 0);
    setFixedHeight(int(std::lround(settingsControlHeight(ctx))));
}

QColor SettingsTextField::borderColor() const
{
    // Tested first, so the disabled colour wins over the focus colour.
    if (!isEnabled())
        return palette::withAlpha(palette::kCardBorder, 120);
    return palette::color(hasFocus() ? palette::kBrand : palette::kCardBorder);
}

QSize SettingsTextField::sizeHint() const
{
    // The width is a scaled default for layouts that set none; TextFieldRow overrides it with a
    // fixed width.
    return {int(std::lround(AppScale::of(this, 200))), QLineEdit::sizeHint().height()};
}

void SettingsTextField::paintEvent(QPaintEvent *e)
{
    {
        // The inner block ends this painter before QLineEdit opens its own, since a widget can
        // have one active painter at a time.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = AppScale::of(this, 8);
        p.setPen(QPen(borderColor(), 1));
        p.setBrush(Qt::white);
        // The half-pixel inset puts the centre of the 1 wide pen in the middle of a pixel, so the
        // border is sharp and not clipped at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
    QLineEdit::paintEvent(e);
}

void SettingsTextField::focusInEvent(QFocusEvent *e)
{
    // Watching is limited to the time of focus, so presses elsewhere cost nothing otherwise. The
    // repaint is needed because borderColor depends on hasFocus.
    m_outside->setActive(true);
    QLineEdit::focusInEvent(e);
    update();
}

void SettingsTextField::focusOutEvent(QFocusEvent *e)
{
    m_outside->setActive(false);
    QLineEdit::focusOutEvent(e);
    update();
}

void SettingsTextField::changeEvent(QEvent *e)
{
    QLineEdit::changeEvent(e);
    // Reacts to this type alone: applyStyle sets the font and palette, which send change events of
    // their own, and answering those would call it again from within itself.
    if (e->type() == QEvent::EnabledChange)
        applyStyle();
}

}  // namespace qf
