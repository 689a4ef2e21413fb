// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/device_id_service.h"

#include "core/utils/key_value_store.h"

#include <QRandomGenerator>

#include <array>

namespace qf {

// Hands out one identifier per store: getOrCreate() returns the stored text or makes, stores and
// returns a new UUID built from 16 random bytes.
DeviceIdService::DeviceIdService(KeyValueStore &store) : m_store(store) {}

QString DeviceIdService::getOrCreate()
{
    const QString key = QString::fromLatin1(kKey);
    const QString stored = m_store.getString(key).value_or(QString());
    if (!stored.isEmpty())
        return stored;
    const QString id = newUuid();
    m_store.setString(key, id);
    return id;
}

QString DeviceIdService::newUuid(QRandomGenerator &random)
{
    std::array<quint32, 4> words{};
    random.fillRange(words.data(), static_cast<qsizetype>(words.size()));
    QByteArray bytes(16, '\0');
    // Bytes are taken by shifting, lowest first, so a seeded generator gives the same UUID on any
    // byte order: byte 5 is bits 8 to 15 of word 1.
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<char>((words[static_cast<std::size_t>(i / 4)] >> (8 * (i % 4))) & 0xFF);
    // Sets the version and variant bits of a version-4 UUID while keeping the other random bits:
    // 0xAB becomes 0x4B in byte 6, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<char>((static_cast<quint8>(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = static_cast<char>((static_cast<quint8>(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) % QLatin1Char('-') % hex.mid(8, 4) % QLatin1Char('-') % hex.mid(12, 4) % QLatin1Char('-')
           % hex.mid(16, 4) % QLatin1Char('-') % hex.mid(20, 12);
}

QString DeviceIdService::newUuid()
{
    return newUuid(*QRandomGenerator::system());
}

}  // namespace qf
