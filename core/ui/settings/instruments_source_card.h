// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/nmea_source_config.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace qf {

class Clock;
class ClockTimer;
class ExpandableSurface;
class InstrumentsViewModel;
class KitText;
class SettingsTextField;

// The colour class of a status badge.
enum class BadgeTone { live, waiting, error, idle };
QColor badgeToneColor(BadgeTone tone);

// One status badge: a short label, then a dot in its tone's colour. Repaints only when its tone
// or label changes.
class InstrumentsStatusBadge final : public QWidget {
    Q_OBJECT
public:
    explicit InstrumentsStatusBadge(QWidget *parent);

    void set(const QString &label, BadgeTone tone, const QString &accessibleText);
    BadgeTone tone() const { return m_tone; }
    QString label() const { return m_label; }
    int repaintRequests() const { return m_repaints; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    BadgeTone m_tone = BadgeTone::idle;
    int m_repaints = 0;
};

// The settings card of one instrument source: name, endpoint and live badges, and when open the
// transport, endpoint, serial port and baud rate, removal and the Advanced area. Typed values
// are stored 500 ms after the last keystroke; a card that goes away with a save pending stores
// it first while its source still exists. The card stays with its place in the list: handed
// another source it shows that one.
class InstrumentsSourceCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSaveDelayMs = 500;
    static constexpr int kNarrowWidth = 400;

    InstrumentsSourceCard(InstrumentsViewModel &vm, Clock &clock, NmeaSourceConfig source, QWidget *parent);
    ~InstrumentsSourceCard() override;

    const NmeaSourceConfig &source() const { return m_source; }
    // Shows another source at this place, or the same one changed.
    void setSource(const NmeaSourceConfig &source);
    // Follows the view model's open card and live states; cheap when nothing changed.
    void refresh();

    bool isOpen() const;
    bool isAdvancedOpen() const { return m_advancedOpen; }
    void toggleAdvanced();
    bool savePending() const;

    // The typed texts, as the fields hold them.
    struct Fields {
        QString name, host, port, stern, starboard, baud;
    };
    const Fields &fields() const { return m_fields; }
    InstrumentsStatusBadge *connectionBadge() const { return m_badges[0]; }
    InstrumentsStatusBadge *navigationBadge() const { return m_badges[1]; }
    InstrumentsStatusBadge *aisBadge() const { return m_badges[2]; }

    static QString portTextFor(const NmeaSourceConfig &source);
    static QString offsetText(double meters);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildBody(QWidget *parent);
    void rebuildBody();
    void layoutHeader();
    void refreshHeaderTexts();
    void refreshBadges();
    void setFieldsFrom(const NmeaSourceConfig &source);
    void save();
    void saveNow();
    void chooseTransport(NmeaTransport transport);
    void setProvides(NmeaDataKind kind, bool on);
    // What the open body shows; a change rebuilds it.
    QString bodyKey() const;

    InstrumentsViewModel &m_vm;
    NmeaSourceConfig m_source;
    Fields m_fields;
    bool m_advancedOpen = false;
    bool m_firstShown = false;
    std::unique_ptr<ClockTimer> m_saveTimer;
    ExpandableSurface *m_surface = nullptr;
    QPointer<QWidget> m_bodySlot;
    QPointer<QWidget> m_body;
    QString m_bodyKey;
    QPointer<KitText> m_title;
    QPointer<KitText> m_subtitle;
    QPointer<QWidget> m_badgeBox;
    QPointer<QWidget> m_headerTop;
    QPointer<QWidget> m_headerBottom;
    bool m_narrow = false;
    InstrumentsStatusBadge *m_badges[3] = {};
};

}  // namespace qf
