// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/gpx_data.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace qf {

// Reads the waypoints and routes of a GPX document (whatever its root element is called):
// every unprefixed wpt below the root at any depth, and for every rte the rtept elements below
// it, routes of fewer than two points dropped. Tracks, metadata and extensions are ignored.
//
// A point needs decimal "lat" and "lon" attributes; its name is the trimmed text of its first
// "name" child, else "<lat>, <lon>" in number text. Text that is not well-formed XML, a point
// without a valid position, and a document that would yield more data than its own size (only
// routes or names nested inside each other can) give no value and set error; there is no
// partial result.
//
// GPX never needs a document type: a document that declares one or any entity is refused before
// anything is expanded, as is an element with more than kMaxAttributes attributes or nested
// deeper than kMaxDepth. Text that XML 1.0 forbids fails like any other malformed text.
class GpxImporter {
public:
    static constexpr int kMaxAttributes = 256;
    static constexpr int kMaxDepth = 256;

    GpxImporter() = delete;

    // The bytes of a file, decoded as its declaration or byte order mark says (UTF-8 without).
    static std::optional<GpxData> parse(const QByteArray &document, QString *error = nullptr);
    // Text already decoded; an encoding declaration in it is not used.
    static std::optional<GpxData> parse(const QString &text, QString *error = nullptr);

    struct FileResult {
        std::optional<GpxData> data;
        QString error;  // set when there is no data
    };
    // Reads and parses the file on a background thread, so that a file of many megabytes never
    // holds the window; the result arrives on the awaiting thread.
    static QCoro::Task<FileResult> readFile(QString path);
};

}  // namespace qf
