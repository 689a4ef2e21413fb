// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a GPX file off the calling thread; kept apart from the parser, which is fuzzed.
#include "core/data/services/sharing/gpx_importer.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent>

namespace qf {

namespace {

QThreadPool &filePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;  // lives as long as the process
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

GpxImporter::FileResult readNow(const QString &path)
{
    GpxImporter::FileResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    result.data = GpxImporter::parse(bytes, &result.error);
    return result;
}

}  // namespace

QCoro::Task<GpxImporter::FileResult> GpxImporter::readFile(QString path)
{
    QFuture<FileResult> job = QtConcurrent::run(&filePool(), readNow, path);
    FileResult result = co_await job;
    co_return result;
}

}  // namespace qf
