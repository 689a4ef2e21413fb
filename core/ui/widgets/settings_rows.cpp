// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/settings_rows.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_line.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_switch.h"
#include "core/ui/widgets/settings_text_field.h"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Keeps its text field at the share of the row's width that the kit gives it.
class TextFieldRow final : public QWidget {
public:
    // Takes the field before it is a child of the row; buildSettingsTextFieldRow reparents it
    // straight after. The pointer must not be null, since resizeEvent uses it unchecked.
    TextFieldRow(QWidget *parent, SettingsTextField *field) : QWidget(parent), m_field(field) {}

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // width() is already the new row width here. Fixing the field's width overrides its size
        // hint, which the layout would otherwise follow, and the label with stretch 1 takes what
        // is left.
        m_field->setFixedWidth(px(settingsTextFieldWidth(ScaleContext::from(this), width())));
    }

private:
    SettingsTextField *m_field;
};

KitText *rowLabel(QWidget *parent, const QString &label)
{
    // Elide mode lets a long label give way to the control instead of widening the row. The scale
    // is read from the parent, so that must be set by now.
    return new KitText(label, AppScale::settingsLabel(ScaleContext::from(parent)), parent, TextBlock::Mode::Elide);
}

QHBoxLayout *rowLayout(QWidget *row)
{
    // The scale comes from the row's parent, so the row must be created with its context as parent
    // before this call.
    const ScaleContext ctx = ScaleContext::from(row->parentWidget());
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(px(AppScale::of(ctx, 16)), 0, px(AppScale::of(ctx, 16)), 0);
    h->setSpacing(0);
    // The height is fixed, so a taller child does not stretch the row. It is a rule for all rows
    // that go through this helper; the section header sets up its own layout instead.
    row->setFixedHeight(px(settingsRowHeight(ctx)));
    return h;
}

}  // namespace

// With a 48 high row and a 36 high control, centring leaves (48 - 36) / 2 = 6 units above and
// below.
double settingsRowHeight(const ScaleContext &c) { return AppScale::of(c, 48); }
double settingsControlHeight(const ScaleContext &c) { return AppScale::of(c, 36); }
double settingsControlIconSize(const ScaleContext &c) { return AppScale::of(c, 20); }
double settingsControlPadding(const ScaleContext &c) { return AppScale::of(c, 12); }

QMarginsF settingsExpandableBodyPadding(const ScaleContext &c)
{
    // The order is left, top, right, bottom. The left inset of 16 equals that of the rows, so body
    // text lines up with their labels, while the right one is just 8.
    return {AppScale::of(c, 16), AppScale::of(c, 10), AppScale::of(c, 8), AppScale::of(c, 10)};
}

double settingsTextFieldWidth(const ScaleContext &c, double rowWidth)
{
    // Where of(380) is 380, a 500 wide row gives 300, and a 1000 wide row would give 600 but is
    // held at 380.
    return std::clamp(rowWidth * 0.6, 0.0, AppScale::of(c, 380));
}

QWidget *settingsRow(QWidget *context, QWidget *child)
{
    auto *row = new QWidget(context);
    rowLayout(row)->addWidget(child, 1, Qt::AlignVCenter);
    return row;
}

QWidget *settingsLabelledRow(QWidget *context, const QString &label,
                             const std::function<QWidget *(QWidget *row)> &makeControl)
{
    auto *row = new QWidget(context);
    auto *h = rowLayout(row);
    h->addWidget(rowLabel(row, label), 1);
    // makeControl runs once, before this function returns. The builders rely on that: their
    // lambdas capture locals by reference and move the callback out of them.
    h->addWidget(makeControl(row), 0, Qt::AlignVCenter);
    return row;
}

SettingsRow<SettingsSwitch> buildSettingsToggleRow(QWidget *context, const QString &label, bool value,
                                                   std::function<void(bool)> onChanged)
{
    // Filled in by the lambda while settingsLabelledRow runs, so it is set by the time the pair is
    // returned.
    SettingsSwitch *sw = nullptr;
    QWidget *row = settingsLabelledRow(context, label, [&](QWidget *parent) {
        sw = new SettingsSwitch(value, std::move(onChanged), parent);
        return sw;
    });
    return {row, sw};
}

SettingsRow<SettingsButton> buildSettingsActionRow(QWidget *context, const QString &label,
                                                   std::function<void()> onPressed,
                                                   const SettingsActionRowOptions &options)
{
    SettingsButton::Params p;
    p.label = options.buttonLabel;
    p.icon = options.icon;
    // The options are copied into the parameters, so the caller's options object need not outlive
    // this call.
    p.onPressed = std::move(onPressed);
    p.isDestructive = options.isDestructive;
    p.isDisabled = options.isDisabled;
    SettingsButton *button = nullptr;
    QWidget *row = settingsLabelledRow(context, label, [&](QWidget *parent) {
        button = new SettingsButton(std::move(p), parent);
        return button;
    });
    return {row, button};
}

SettingsRow<SettingsTextField> buildSettingsTextFieldRow(QWidget *context, const QString &text, const QString &label,
                                                         std::function<void()> onSave,
                                                         std::optional<KeyboardType> keyboardType,
                                                         bool saveOnChanged)
{
    SettingsTextField::Params p;
    p.onEditingComplete = onSave;
    // With saveOnChanged, onSave runs at each text change and again on Return, so it has to cope
    // with repeated calls on unchanged text. Without it, Return alone saves.
    if (saveOnChanged)
        p.onChanged = [onSave](const QString &) {
            if (onSave)
                onSave();
        };
    p.keyboardType = keyboardType;
    p.textAlign = Qt::AlignRight;
    p.autocorrect = true;
    // Created without a parent because the row's constructor needs the field first; setParent then
    // hands it to the row, which deletes it.
    auto *field = new SettingsTextField(std::move(p), nullptr);
    auto *row = new TextFieldRow(context, field);
    field->setParent(row);
    {
        const QSignalBlocker quiet(field);  // the initial text is not an edit
        field->setText(text);
    }
    auto *h = rowLayout(row);
    h->addWidget(rowLabel(row, label), 1);
    h->addSpacing(px(AppScale::of(ScaleContext::from(context), 12)));
    h->addWidget(field, 0, Qt::AlignVCenter);
    return {row, field};
}

QWidget *buildSettingsListActionsRow(QWidget *context, const QString &label, const QList<QWidget *> &actions,
                                     QWidget *status)
{
    auto *row = new QWidget(context);
    auto *h = rowLayout(row);
    const ScaleContext ctx = ScaleContext::from(context);
    h->addWidget(rowLabel(row, label));
    // Either the status or an empty stretch takes the spare width, which pushes the actions to the
    // right edge in both cases.
    if (status)
        h->addWidget(status, 1);
    else
        h->addStretch(1);
    for (QWidget *a : actions) {
        // The gap goes before an action, so the first one is also kept 8 units from the status and
        // the last one ends at the row's margin.
        h->addSpacing(px(AppScale::of(ctx, 8)));
        h->addWidget(a, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget *buildSettingsDivider(QWidget *context)
{
    QWidget *line = makeKitLine(context, palette::color(palette::kDivider), 1);
    // The object name lets other code find dividers, for example with findChildren.
    line->setObjectName(QStringLiteral("settingsDivider"));
    return line;
}

QList<QWidget *> buildSettingsGroupedRows(QWidget *context, const QList<QList<QWidget *>> &groups)
{
    QList<QWidget *> rows;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // The divider depends on the position alone, not on what a group holds: groups of 2, 0 and
        // 1 rows give 2 + 1 + 0 + 1 + 1 = 5 entries. An empty outer list gives an empty result.
        if (i > 0)
            rows.append(buildSettingsDivider(context));
        rows.append(groups[i]);
    }
    return rows;
}

QWidget *buildSettingsSectionHeader(QWidget *context, const QString &title, const std::optional<QString> &infoValue)
{
    const ScaleContext ctx = ScaleContext::from(context);
    auto *row = new QWidget(context);
    auto *h = new QHBoxLayout(row);
    const QMarginsF m = AppScale::settingsHeaderPadding(ctx);
    h->setContentsMargins(px(m.left()), px(m.top()), px(m.right()), px(m.bottom()));
    // Stretch 1 gives the title the spare width, while the info text beside it keeps to its hint.
    // No fixed height is set, so the header grows with its padding and fonts.
    h->addWidget(new KitText(title.toUpper(), AppScale::sectionLabel(ctx), row, TextBlock::Mode::Elide), 1);
    // This tests whether a value was passed, not its text, so an empty string still adds a label.
    if (infoValue)
        h->addWidget(new KitText(*infoValue, AppScale::settingsMetaSecondary(ctx), row, TextBlock::Mode::Elide,
                                 Qt::AlignRight | Qt::AlignVCenter));
    return row;
}

}  // namespace qf
