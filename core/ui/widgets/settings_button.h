// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/tap_area.h"

#include <QColor>
#include <QIcon>

#include <functional>
#include <optional>

namespace qf {

class ExpandChevron;

// The compact button of the settings kit. Ink, or red when destructive, on a faint fill of the
// same colour; faded and inert when disabled. With an icon the label becomes the tooltip. In menu
// mode it shows the label start-aligned followed by a chevron.
class SettingsButton : public TapArea {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> label;
        QIcon icon;  // null: none
        std::function<void()> onPressed;  // none: inert
        bool isDisabled = false;
        bool isDestructive = false;
        bool showChevron = false;
        bool chevronExpanded = false;
        std::optional<QColor> color;  // replaces the red or ink colour
    };

    SettingsButton(Params params, QWidget *parent);

    void setParams(Params params);
    const Params &params() const { return m_params; }
    void setChevronExpanded(bool expanded);

    QColor foregroundColor() const;
    QColor backgroundColor() const;
    bool reactsToTaps() const { return m_params.onPressed && !m_params.isDisabled; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor baseColor() const;
    void apply();

    Params m_params;
    ExpandChevron *m_chevron = nullptr;
};

}  // namespace qf
