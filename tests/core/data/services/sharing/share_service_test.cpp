// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/share_service.h"

#include "core/data/models/map_annotation.h"
#include "core/data/services/sharing/gpx_exporter.h"
#include "tests/core/data/services/sharing/share_outcome.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace qf {
namespace {

using Outcome = test::ShareOutcome;

// Checks that sharing a waypoint or a route writes a GPX file and passes it to the static
// ShareService::sink, which stands in for the share target. The fixture's sink records the
// request, reads the file at once, and then returns a chosen status or throws. This helper runs
// the task to its end and gives back an outcome with either a result or an error text. The failure
// tests make the sink refuse, remove it, or spoil the temporary folder through TMPDIR, which they
// put back before checking anything.
Outcome run(QCoro::Task<ShareResult> task) { return test::runShare(std::move(task)); }

class ShareServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink is static and captures this fixture, so TearDown has to clear it before the
        // fixture is gone. It records the request before it can throw, which lets a refused share
        // still be inspected and its folder be found.
        ShareService::sink = [this](ShareRequest request) -> QCoro::Task<ShareResult> {
            requests.append(request);
            // The target reads the file while the share is open.
            for (const ShareFile &f : request.files) {
                QFile file(f.path);
                contents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            }
            if (failWith)
                throw ShareError(*failWith);
            co_return ShareResult{status};
        };
    }
    void TearDown() override { ShareService::sink = nullptr; }

    QList<ShareRequest> requests;
    QList<QByteArray> contents;
    ShareStatus status = ShareStatus::success;
    std::optional<std::string> failWith;
};

// The title contains & and <>, which XML does not allow unescaped in text. The id writes latitude
// first, whereas the point takes longitude first: 12.000, -70.500 becomes {-70.5, 12}.
const MapAnnotation kReef{QStringLiteral("12.000, -70.500"), QStringLiteral("Reef & <Ledge>"), GeoJsonPoint{-70.5, 12}};
const MapAnnotation kWreck{QStringLiteral("12.250, -70.750"), QStringLiteral("Wreck"), GeoJsonPoint{-70.75, 12.25}};

TEST_F(ShareServiceTest, WritesEachDocumentToItsOwnTemporaryFolderAndHandsItOn)
{
    // Each share is wrapped in a function, so that it starts only after the loop has set the
    // status for its case. The route visits the reef twice, and its dismissed status shows that
    // closing the share sheet is a result, not an error.
    const struct {
        const char *what;
        std::function<QCoro::Task<ShareResult>()> share;
        const char *fileName;
        QString document;
        ShareStatus status;
    } cases[] = {
        {"waypoint", [] { return ShareService::shareWaypoint(kReef, QStringLiteral("Share waypoint")); },
         "quillfin-waypoint.gpx", GpxExporter::generateWaypointsGpx({kReef}), ShareStatus::success},
        {"route", [] { return ShareService::shareRoute({kReef, kWreck, kReef}, QStringLiteral("Share waypoint")); },
         "quillfin-route.gpx", GpxExporter::generateRouteGpx({kReef, kWreck, kReef}), ShareStatus::dismissed},
    };
    QStringList folders;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The sink appends to both lists, and the checks below expect exactly one request at index
        // 0.
        requests.clear();
        contents.clear();
        status = c.status;
        const Outcome outcome = run(c.share());
        ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
        EXPECT_EQ(outcome.result->status, c.status);

        ASSERT_EQ(requests.size(), 1);
        const ShareRequest &r = requests[0];
        EXPECT_EQ(r.text, QStringLiteral("Share waypoint"));
        EXPECT_EQ(r.subject, QStringLiteral("Share waypoint"));
        ASSERT_EQ(r.files.size(), 1);
        EXPECT_EQ(r.files[0].mimeType, QStringLiteral("application/gpx+xml"));
        const QFileInfo file(r.files[0].path);
        EXPECT_EQ(file.fileName(), QString::fromUtf8(c.fileName));
        EXPECT_TRUE(file.dir().dirName().startsWith(QLatin1String("quillfin-gpx-"))) << file.dir().dirName().toStdString();
        // The folder must lie directly in the temporary directory. Both sides go through QDir, so
        // that a trailing slash in the path makes no difference.
        EXPECT_EQ(QFileInfo(file.dir().absolutePath()).dir().absolutePath(), QDir(QDir::tempPath()).absolutePath());
        // Compares what the sink read during the share, so the file had to be complete before it
        // was handed over.
        EXPECT_EQ(contents[0], c.document.toUtf8());
        // The folder stays for the share target to read from later.
        EXPECT_TRUE(file.exists());
        folders << file.dir().absolutePath();
    }
    EXPECT_NE(folders[0], folders[1]);
    // The service leaves its folders in place, so the test removes them itself.
    for (const QString &f : folders)
        QDir(f).removeRecursively();
}

TEST_F(ShareServiceTest, EndsWithAnErrorWhenTheShareCannotBeMadeOrHandedOver)
{
    failWith = "the target refused";
    Outcome outcome = run(ShareService::shareWaypoint(kReef, QStringLiteral("Share")));
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.error, QStringLiteral("the target refused"));
    // The file was written before the target refused, so its folder has to be cleaned up here.
    ASSERT_EQ(requests.size(), 1);
    QDir(QFileInfo(requests[0].files[0].path).absolutePath()).removeRecursively();

    // No target at all: nothing is written. A temporary folder of its own, so shares of tests
    // running beside this one cannot be mistaken for its own.
    ShareService::sink = nullptr;
    const QString privateTemp = test::tempDir();
    // A null array means that the variable was unset, an empty one that it was set to nothing; the
    // restore below keeps the two apart.
    const QByteArray saved = qgetenv("TMPDIR");
    // On Unix, Qt takes the temporary directory from TMPDIR when it is asked, so the change
    // reaches the next share.
    qputenv("TMPDIR", privateTemp.toLocal8Bit());
    outcome = run(ShareService::shareRoute({kReef, kWreck}, QStringLiteral("Share")));
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    EXPECT_FALSE(outcome.result);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_EQ(QDir(privateTemp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ShareServiceTest, EndsWithAnErrorWhenTheTemporaryFolderCannotBeMade)
{
    // No folder can be made inside a plain file, so pointing TMPDIR at one makes the creation
    // fail, whatever rights the user has.
    const QString notAFolder = test::tempDir() + QStringLiteral("/plain-file");
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", notAFolder.toLocal8Bit());
    const Outcome outcome = run(ShareService::shareWaypoint(kReef, QStringLiteral("Share")));
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    EXPECT_FALSE(outcome.result);
    EXPECT_TRUE(outcome.error.contains(QLatin1String("temporary folder"))) << outcome.error.toStdString();
    // The sink is set here, so an empty list shows that the share ended before the target was
    // called.
    EXPECT_TRUE(requests.isEmpty());
}

}  // namespace
}  // namespace qf
