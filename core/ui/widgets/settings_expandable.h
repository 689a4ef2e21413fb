// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace qf {

class ExpandableSurface;

// A collapsible sub-section of a settings card: the title and a chevron, a divider, then the
// child while open. Starts collapsed; the open state lives as long as the widget.
class SettingsExpandable : public QWidget {
    Q_OBJECT
public:
    SettingsExpandable(const QString &title, QWidget *child, QWidget *parent);

    bool isExpanded() const;
    void toggle();
    ExpandableSurface *surface() const { return m_surface; }

private:
    ExpandableSurface *m_surface;
};

// A settings row for an identity: leading element, a green dot while active (the space stays
// when not), the text on one line, heavier when emphasised, then the trailing element.
class SettingsIdentityRow : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QWidget *leading = nullptr;   // taken as child; may be null
        bool active = false;
        QString text;
        bool emphasised = false;
        QWidget *trailing = nullptr;  // taken as child; may be null
    };

    SettingsIdentityRow(const Params &params, QWidget *parent);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    QColor dotColor() const;

private:
    class Dot;
    bool m_active;
    Dot *m_dot;
};

}  // namespace qf
