// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QLineEdit>
#include <QList>
#include <QWidget>

#include "core/ui/widgets/tap_area.h"

#include <functional>
#include <optional>

namespace qf {

// The large borderless title field of a marked point's sheet; Enter submits its text.
class EditableTitleField : public QLineEdit {
    Q_OBJECT
public:
    struct Params {
        QString text;
        std::function<void(const QString &)> onSubmitted;
        std::optional<QString> hintText;
        bool readOnly = false;
    };

    EditableTitleField(Params params, QWidget *parent);

    // The caller's new title; replaces the content unless it already reads so.
    void setSourceText(const QString &text);

private:
    Params m_params;
};

// The full-width brand button of a sheet's control bar, with a forward arrow after its label.
class PrimaryActionButton : public TapArea {
    Q_OBJECT
public:
    PrimaryActionButton(const QString &label, std::function<void()> onTap, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};

// The square icon button of a control bar, tinted in its colour (ink when none).
class SecondaryActionButton : public TapArea {
    Q_OBJECT
public:
    SecondaryActionButton(const QIcon &icon, std::function<void()> onTap, QWidget *parent,
                          std::optional<QColor> color = std::nullopt);
    QSize sizeHint() const override;
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    std::optional<QColor> m_color;
};

// One label and value of a details list.
struct DetailRow {
    QString label;
    QString value;

    bool operator==(const DetailRow &) const = default;
};

// Collects detail rows; build() hands out a copy, so collecting may go on.
class DetailGroupBuilder {
public:
    void add(const QString &label, const QString &value) { m_rows.append({label, value}); }
    void addIf(bool condition, const QString &label, const QString &value)
    {
        if (condition)
            add(label, value);
    }
    const QList<DetailRow> build() const { return m_rows; }

private:
    QList<DetailRow> m_rows;
};

// A label, a dotted leader and a monospace value on one line.
class DetailRowWidget : public QWidget {
    Q_OBJECT
public:
    DetailRowWidget(const DetailRow &row, QWidget *parent);

    // Dots that fit a leader of this width: one per 6 logical pixels.
    static int leaderDotCount(double width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DetailRow m_row;
};

// Detail rows under a brand accent bar and an upper-case title, with a divider below; nothing
// at all without rows.
class DetailRowGroup : public QWidget {
    Q_OBJECT
public:
    DetailRowGroup(const QString &title, const QList<DetailRow> &rows, QWidget *parent);
};

}  // namespace qf
