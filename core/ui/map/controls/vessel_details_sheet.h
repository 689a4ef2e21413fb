// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/vessel_data.h"
#include "core/ui/widgets/sheet_header.h"
#include "core/ui/widgets/sheet_parts.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qf {

class AisViewModel;
class AppLocalizations;
class Clock;
class DismissibleBottomSheet;
class SettingsViewModel;

// The texts of the vessel sheet, in the user's units and language.
namespace vesseltext {
QString speed(double knots, const SettingsViewModel &settings);
QString dimension(double meters, const SettingsViewModel &settings);  // length and beam: m or ft
QString draught(double meters, const SettingsViewModel &settings);
QString rateOfTurn(double degreesPerMinute, const AppLocalizations &l);
QString navStatus(int code, const AppLocalizations &l);
QString shipType(int code, const AppLocalizations &l);
// The ETA's own UTC month, day, hours and minutes ("Mar 5 14:30" in English).
QString eta(const QDateTime &etaUtc, const QString &locale);
QString lastUpdated(const QDateTime &lastUpdated, const QDateTime &now, const AppLocalizations &l);

struct Group {
    QString title;
    QList<DetailRow> rows;
};
// The detail groups in order, each with at least one row, then the lone "Updated" row.
QList<Group> groups(const VesselData &v, const SettingsViewModel &settings, const AppLocalizations &l,
                    const QString &locale, const QDateTime &now);
}  // namespace vesseltext

// The bottom sheet of the selected AIS vessel, over the whole area it is given. Empty, taking no
// pointer input, while nothing is selected or the selected vessel is not in the table; it is
// refreshed in place at every notification, so a sheet the user dragged stays where it is.
class VesselDetailsSheet final : public QWidget {
    Q_OBJECT
public:
    VesselDetailsSheet(AisViewModel &ais, SettingsViewModel &settings, SheetHeaderServices headerServices,
                       Clock &clock, QWidget *area);
    ~VesselDetailsSheet() override;

    DismissibleBottomSheet *sheet() const { return m_sheet; }
    std::optional<qint64> shownMmsi() const { return m_shownMmsi; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void build(const VesselData &vessel);
    void fillCard(const VesselData &vessel);
    void close();

    AisViewModel &m_ais;
    SettingsViewModel &m_settings;
    SheetHeaderServices m_headerServices;
    Clock &m_clock;
    QPointer<DismissibleBottomSheet> m_sheet;
    QPointer<SheetHeader> m_header;
    QPointer<class KitText> m_title;
    QPointer<QWidget> m_card;
    std::optional<qint64> m_shownMmsi;
};

}  // namespace qf
