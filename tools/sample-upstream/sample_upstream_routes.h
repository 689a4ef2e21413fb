// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qf::sample {

struct SampleAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;

    static SampleAnswer text(int status, const QByteArray &body);
};

// What the answers need to know about the server that gives them.
struct SampleSite {
    QString origin;   // "http://127.0.0.1:<port>", for the URLs inside the base style
    QString distDir;  // the map library's dist folder
};

// Answers one GET of a request target (path and query as sent) in the way the upstream
// services answer it: each role is the first path segment, as in the offline build settings
// ("/sst/20250101/data/3/2/3.png"). Every date folder has data. Pure and safe on any thread.
SampleAnswer answerRequest(const SampleSite &site, QByteArrayView target);

// The role a target addresses (its first path segment), for the request counts.
QString roleOf(QByteArrayView target);

}  // namespace qf::sample
