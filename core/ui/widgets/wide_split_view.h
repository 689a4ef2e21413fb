// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qf {

class SidebarNavItem;

struct WideSplitItem {
    QString title;
    std::optional<QString> subtitle;
    QIcon icon;
};

// The detail pane: a scrolling column with an optional title and subtitle above its content.
class WideSplitDetail : public QScrollArea {
    Q_OBJECT
public:
    WideSplitDetail(std::optional<QString> title, std::optional<QString> subtitle, QWidget *child,
                    QWidget *parent);

    QWidget *child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};

// The master-detail layout of wide windows: an empty band for the page's glass header, a divider,
// then a list pane of(400) wide, a divider and the detail pane. It keeps no selection of its own:
// the page answers onSelect with setSelectedIndex.
class WideSplitView : public QWidget {
    Q_OBJECT
public:
    struct Params {
        double headerHeight = 0;
        QList<WideSplitItem> items;
        int selectedIndex = -1;
        std::function<void(int)> onSelect;
    };

    WideSplitView(Params params, WideSplitDetail *detail, QWidget *parent);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_params.selectedIndex; }
    // Replaces the detail pane (the old one is deleted).
    void setDetail(WideSplitDetail *detail);
    WideSplitDetail *detail() const { return m_detail; }
    const QList<SidebarNavItem *> &navItems() const { return m_navItems; }

private:
    Params m_params;
    QList<SidebarNavItem *> m_navItems;
    QPointer<WideSplitDetail> m_detail;
    QWidget *m_detailSlot;
};

}  // namespace qf
