// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/vessel_json.h"

#include "core/data/models/vessel_data.h"
#include "core/utils/number_text.h"
#include "core/utils/ordered_json.h"

namespace qf {

// Writes a vessel as JSON text straight into the caller's byte array, without building a document
// first. appendVesselJson opens the object with its kind, adds the members in a fixed order and
// closes it. Each member goes through key(), which returns the array so that the value can be
// appended behind the name.
void JsonMembers::number(const char *key, double v) { this->key(key).append(formatNumberUtf8(v)); }
void JsonMembers::integer(const char *key, qint64 v) { this->key(key).append(QByteArray::number(v)); }
void JsonMembers::text(const char *key, QStringView v) { appendJsonString(this->key(key), v); }
void JsonMembers::raw(const char *key, QByteArrayView v) { this->key(key).append('"').append(v).append('"'); }
// The comma is written unconditionally, so the object must already hold a member: after
// {"kind":"ais" the call integer("mmsi", 7) adds ,"mmsi":7. The name is not escaped.
QByteArray &JsonMembers::key(const char *name) { return m_out.append(",\"").append(name).append("\":"); }

void appendVesselJson(QByteArray &out, const VesselData &v)
{
    out.append("{\"kind\":\"ais\"");
    JsonMembers j(out);
    j.integer("mmsi", v.mmsi);
    j.optional("name", v.name);
    j.number("lat", v.lat);
    j.number("lon", v.lon);
    j.optional("cog", v.cog);
    j.optional("sog", v.sog);
    j.optional("heading", v.heading);
    j.optional("navStatus", v.navStatus);
    j.optional("shipType", v.shipType);
    j.optional("callSign", v.callSign);
    j.optional("destination", v.destination);
    j.optional("draught", v.draught);
    j.optional("length", v.length);
    j.optional("beam", v.beam);
    j.optional("imo", v.imo);
    if (v.eta)
        j.raw("eta", v.eta->toUTC().toString(Qt::ISODate).toLatin1());
    j.optional("rateOfTurn", v.rateOfTurn);
    out.append('}');
}

}  // namespace qf
