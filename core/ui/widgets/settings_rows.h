// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/app_card.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/settings_menu_button.h"

#include <QIcon>
#include <QList>
#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>

namespace qf {

class SettingsButton;
class SettingsSwitch;
class SettingsTextField;
enum class KeyboardType;

// Shared metrics of the settings kit.
double settingsRowHeight(const ScaleContext &c);
double settingsControlHeight(const ScaleContext &c);
double settingsControlIconSize(const ScaleContext &c);
double settingsControlPadding(const ScaleContext &c);  // left and right
QMarginsF settingsExpandableBodyPadding(const ScaleContext &c);
// The text field of a text-field row: 60 % of the row's width, at most of(380).
double settingsTextFieldWidth(const ScaleContext &c, double rowWidth);

// A row and the control it holds, so the owner can update the control in place.
template <typename Control>
struct SettingsRow {
    QWidget *row = nullptr;
    Control *control = nullptr;
};

// Every settings section is one card without margin or padding.
class SettingsCard : public AppCard {
    Q_OBJECT
public:
    SettingsCard(QWidget *child, QWidget *parent) : AppCard(child, parent) {}
};

// The frame of every row: the child centred in a box settingsRowHeight high, of(16) at each side.
QWidget *settingsRow(QWidget *context, QWidget *child);

SettingsRow<SettingsSwitch> buildSettingsToggleRow(QWidget *context, const QString &label, bool value,
                                                   std::function<void(bool)> onChanged);

struct SettingsActionRowOptions {
    std::optional<QString> buttonLabel;
    QIcon icon;
    bool isDestructive = true;  // an action row is red unless its caller says otherwise
    bool isDisabled = false;
};
SettingsRow<SettingsButton> buildSettingsActionRow(QWidget *context, const QString &label,
                                                   std::function<void()> onPressed,
                                                   const SettingsActionRowOptions &options = {});

SettingsRow<SettingsTextField> buildSettingsTextFieldRow(QWidget *context, const QString &text, const QString &label,
                                                         std::function<void()> onSave,
                                                         std::optional<KeyboardType> keyboardType = std::nullopt,
                                                         bool saveOnChanged = true);

QWidget *buildSettingsListActionsRow(QWidget *context, const QString &label, const QList<QWidget *> &actions,
                                     QWidget *status = nullptr);

QWidget *buildSettingsDivider(QWidget *context);

// One flat list with a divider between consecutive groups.
QList<QWidget *> buildSettingsGroupedRows(QWidget *context, const QList<QList<QWidget *>> &groups);

QWidget *buildSettingsSectionHeader(QWidget *context, const QString &title,
                                    const std::optional<QString> &infoValue = std::nullopt);

// A labelled row with a control on the right, made by makeControl with the row as its parent.
QWidget *settingsLabelledRow(QWidget *context, const QString &label,
                             const std::function<QWidget *(QWidget *row)> &makeControl);

template <typename T>
SettingsRow<SettingsMenuButton> buildSettingsDropdownRow(QWidget *context, const QString &label, const T &current,
                                                         const QList<T> &values,
                                                         std::function<QString(const T &)> toText,
                                                         std::function<void(const T &)> onChanged)
{
    QList<SettingsMenuOption<T>> options;
    for (const T &v : values)
        options.append({v, toText(v)});
    SettingsMenuButton *button = nullptr;
    QWidget *row = settingsLabelledRow(context, label, [&](QWidget *parent) {
        button = makeSettingsMenuButton<T>(toText(current), options, std::move(onChanged), current, true, false,
                                           parent);
        return button;
    });
    return {row, button};
}

}  // namespace qf
