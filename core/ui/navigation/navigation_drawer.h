// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace qf {

class AppLocalizations;
class SidebarNavItem;

// The main screen's navigation drawer: a panel that slides in from the left edge of the window
// in both text directions, over a scrim that closes it. One entry per tab; the shown tab's
// entry is selected and has the filled icon. Opened only by a page's menu button.
class NavigationDrawer final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 250;
    static constexpr QRgb kScrim = 0x8A000000;

    // Covers its parent; onSelect is called with the index of a tapped entry that is not shown.
    NavigationDrawer(QWidget *parent, std::function<void(int index)> onSelect);

    static QString tabTitle(const AppLocalizations &texts, int index);

    void open();
    void close();
    bool isOpen() const { return m_open; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    QWidget *panel() const { return m_panel; }
    QList<SidebarNavItem *> items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildItems();
    void place();
    void onTap(int index);

    std::function<void(int)> m_onSelect;
    QWidget *m_panel;
    QList<SidebarNavItem *> m_items;
    int m_selected = 0;
    bool m_open = false;
    double m_progress = 0;  // 0 closed, 1 open
    QVariantAnimation *m_slide;
};

}  // namespace qf
