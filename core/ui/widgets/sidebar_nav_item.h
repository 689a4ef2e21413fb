// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/tap_area.h"

#include <QIcon>

#include <functional>
#include <optional>

namespace qf {

// One entry of the navigation drawer and of the master-detail list: icon, title and an optional
// subtitle; brand-filled with white text when selected. The title wraps onto as many lines as it
// needs, the subtitle keeps one line and is cut. The icon sits at the reading start.
class SidebarNavItem : public TapArea {
    Q_OBJECT
public:
    struct Params {
        QString title;
        std::optional<QString> subtitle;
        QIcon icon;  // null: none
        bool selected = false;
        std::function<void()> onTap;
    };

    SidebarNavItem(Params params, QWidget *parent);

    void setSelected(bool selected);
    void setSubtitle(const std::optional<QString> &subtitle);
    bool isSelected() const { return m_params.selected; }
    const Params &params() const { return m_params; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The text column's width inside an item of the given width.
    double textWidth(double itemWidth) const;

    Params m_params;
    bool m_hovered = false;
};

}  // namespace qf
