// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/nav_failover_matrix.h"
#include "core/data/services/instruments/nmea_source_config.h"
#include "core/data/services/instruments/own_ship_position_source.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_expandable.h"
#include "core/ui/widgets/settings_menu_button.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qf {

class Clock;
class InstrumentsSourceCard;
class InstrumentsViewModel;

// One priority list that the user reorders by dragging a row's handle. Rows show their number,
// a green dot on the highlighted row and the name; a last fixed row (not draggable) stands for
// the device's own location.
class InstrumentsOrderList final : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString name;
        bool highlighted = false;
    };
    // from: the row's index; to: its index in the list once it has been taken out.
    using MoveHandler = std::function<void(int from, int to)>;

    InstrumentsOrderList(QList<Row> rows, Row deviceRow, MoveHandler onMove, QWidget *parent);

    int rowHeight() const;
    QRect handleRect(int row) const;
    QRect rowRect(int row) const;
    const QList<Row> &rows() const { return m_rows; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int targetIndex() const;
    void paintRow(class QPainter &p, const QRectF &r, int number, const Row &row, bool draggable) const;

    QList<Row> m_rows;
    Row m_device;
    MoveHandler m_onMove;
    std::optional<int> m_dragging;
    double m_dragY = 0;
    double m_grabOffset = 0;
};

// The three priority lists, position, heading and speed, each without "device_location", which
// stands as the fixed last row.
class InstrumentsFailoverSection final : public QWidget {
    Q_OBJECT
public:
    InstrumentsFailoverSection(InstrumentsViewModel &vm, QWidget *parent);
    InstrumentsOrderList *list(NmeaDataKind kind) const;

private:
    QList<InstrumentsOrderList *> m_lists;
};

// The "Ship Instruments" settings: the action row (scan, add), the priority lists when there is
// more than one source, then one card per source in list order. Follows the view model in place:
// a live-signal change repaints only the badges whose tone changed and never rebuilds a card.
class InstrumentsSettingsSection final : public QWidget {
    Q_OBJECT
public:
    InstrumentsSettingsSection(InstrumentsViewModel &vm, Clock &clock, bool showHeader, QWidget *parent);
    ~InstrumentsSettingsSection() override;

    QList<InstrumentsSourceCard *> cards() const { return m_cards; }
    SettingsButton *scanButton() const { return m_scanButton; }
    SettingsMenuButton *addMenu() const { return m_addMenu; }
    KitText *scanStatus() const { return m_scanStatus; }
    SettingsExpandable *priorityCard() const { return m_priority; }
    int rebuildCount() const { return m_rebuilds; }

    // The handlers behind the row's controls.
    QCoro::Task<void> addSource(NmeaTransport transport);
    QCoro::Task<void> onScan();

private:
    void refresh();
    void refreshActions();
    void rebuildPriority();
    void syncCards();

    InstrumentsViewModel &m_vm;
    Clock &m_clock;
    QWidget *m_cardBox = nullptr;
    QWidget *m_priorityBox = nullptr;
    QPointer<SettingsExpandable> m_priority;
    QPointer<KitText> m_scanStatus;
    QPointer<SettingsButton> m_scanButton;
    QPointer<SettingsMenuButton> m_addMenu;
    QList<InstrumentsSourceCard *> m_cards;
    // What the priority lists were last built from.
    struct PriorityKey {
        NavFailoverMatrix matrix;
        ActiveNavSources active;
        QStringList labels;
        bool operator==(const PriorityKey &o) const
        {
            return matrix.positionOrder == o.matrix.positionOrder && matrix.headingOrder == o.matrix.headingOrder &&
                   matrix.speedOrder == o.matrix.speedOrder && active == o.active && labels == o.labels;
        }
    };
    std::optional<PriorityKey> m_priorityKey;
    int m_rebuilds = 0;
};

}  // namespace qf
