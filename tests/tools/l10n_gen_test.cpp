// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue generator fails the build on every kind of broken catalogue, naming the file,
// the line and the key.
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs the catalogue generator on small catalogues written to a scratch folder and checks its exit
// status, its messages and the files it leaves. This English template uses one feature per key: a
// number placeholder, named cases, a text that must stay the same in every language, two keys that
// must share a text, and a list with a product name and a build setting. The translation tests
// pair it with a German-like catalogue, whole or with one member changed. The last test swaps in
// faulty templates instead.
const char *const kTemplate = R"({
  "@@locale": "en",
  "greeting": "Hello",
  "pointDefaultName": "Point #{number}",
  "@pointDefaultName": {"placeholders": {"number": {"type": "int"}}},
  "compassDirection": {"n": "N", "s": "S"},
  "@compassDirection": {"placeholders": {"direction": {"type": "String"}}},
  "vesselMmsi": "MMSI",
  "@vesselMmsi": {"sameInEveryCatalogue": true},
  "settingsDeleted": "Done",
  "settingsTrackDeleted": "Done",
  "@settingsTrackDeleted": {"sameTextAs": "settingsDeleted"},
  "invite": ["Quillfin invite", "download at {downloadLink}"],
  "@invite": {"productName": 1, "buildSettings": {"downloadLink": "the site"}}
}
)";

// A good translation, one member per line: line 1 is "{", the first key stands on line 3.
const QStringList kGoodLines = {
    QStringLiteral("\"@@locale\": \"xx\""),
    QStringLiteral("\"greeting\": \"Hallo\""),
    QStringLiteral("\"pointDefaultName\": \"Punkt {number}\""),
    QStringLiteral("\"compassDirection\": {\"n\": \"No\", \"s\": \"Su\"}"),
    QStringLiteral("\"vesselMmsi\": \"MMSI\""),
    QStringLiteral("\"settingsDeleted\": \"Fertig\""),
    QStringLiteral("\"settingsTrackDeleted\": \"Fertig\""),
    QStringLiteral("\"invite\": [\"Quillfin-Einladung\", \"laden ({downloadLink})\"]"),
};

// The defaults stand for a run that did not finish in time: -1 is neither the 0 nor the 1 the
// tests expect, so a timeout fails the check of the status.
struct GenRun {
    int exitCode = -1;
    QString output;
};

GenRun generate(const QString &dir)
{
    QProcess gen;
    // Puts both streams into one text, so the checks hold whichever stream a message goes to.
    gen.setProcessChannelMode(QProcess::MergedChannels);
    // Asks for "xx" whether or not its catalogue is there, and gives a value for downloadLink
    // only. The tests for a missing translation and for an unknown build setting rest on this.
    gen.start(QStringLiteral(L10N_GEN),
              {QStringLiteral("--catalogues"), dir, QStringLiteral("--output"), dir + QStringLiteral("/out"),
               QStringLiteral("--locales"), QStringLiteral("en,xx"), QStringLiteral("--setting"),
               QStringLiteral("downloadLink=https://example.invalid#download")});
    if (!gen.waitForFinished(30000))
        return {};
    return {gen.exitCode(), QString::fromUtf8(gen.readAll())};
}

// Returns void because ASSERT needs it. A failed open ends this function only, and the calling
// test goes on.
void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray translation(const QStringList &lines)
{
    return "{\n  " + lines.join(QStringLiteral(",\n  ")).toUtf8() + "\n}\n";
}

TEST(L10nGeneratorTest, WritesTheClassesForGoodCataloguesAndNamesTheMissingOnes)
{
    const QString dir = qf::test::tempDir();
    write(dir + QStringLiteral("/app_en.json"), kTemplate);

    // Only the English catalogue exists so far. A missing translation is no error: the status
    // stays 0 and the output names the language.
    GenRun run = generate(dir);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("showing English (or the parent's texts): xx")))
        << run.output.toStdString();

    // Uses the same folder again, now with the translation in place.
    write(dir + QStringLiteral("/app_xx.json"), translation(kGoodLines));
    run = generate(dir);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    QFile source(dir + QStringLiteral("/out/app_localizations_xx.cpp"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray code = source.readAll();
    // Pins the generated code down to its line break and indent: the int placeholder is turned
    // into text with QString::number. The next check shows that the build setting is written into
    // the text as a fixed value, not left as a placeholder.
    EXPECT_TRUE(code.contains("QStringLiteral(u\"Punkt \")\n        % QString::number(number)"));
    EXPECT_TRUE(code.contains("(https://example.invalid#download)"));
}

TEST(L10nGeneratorTest, BrokenTranslationsFailWithFileLineAndKey)
{
    const struct {
        const char *what;
        int line;         // the line of the offending member, 1 for the whole file
        QString replace;  // the member to replace (by its key prefix), or empty to append
        QString with;     // the new member, or empty to drop it
        const char *message;
    } cases[] = {
        {"missing key", 0, QStringLiteral("\"greeting\""), {}, "key \"greeting\": missing"},
        {"unknown key", 10, {}, QStringLiteral("\"farewell\": \"Tschuess\""), "key \"farewell\": the English template has no such key"},
        {"lost placeholder", 4, QStringLiteral("\"pointDefaultName\""), QStringLiteral("\"pointDefaultName\": \"Punkt\""),
         "key \"pointDefaultName\": placeholder {number} appears 0 times, the English text has it once"},
        {"misspelt placeholder", 4, QStringLiteral("\"pointDefaultName\""),
         QStringLiteral("\"pointDefaultName\": \"Punkt {nummer}\""), "unknown placeholder {nummer}"},
        {"doubled placeholder", 4, QStringLiteral("\"pointDefaultName\""),
         QStringLiteral("\"pointDefaultName\": \"{number} {number}\""), "appears 2 times"},
        {"stray brace", 3, QStringLiteral("\"greeting\""), QStringLiteral("\"greeting\": \"Hallo }\""), "a \"}\" without its \"{\""},
        {"empty text", 3, QStringLiteral("\"greeting\""), QStringLiteral("\"greeting\": \" \""), "the text is empty"},
        {"not a text", 3, QStringLiteral("\"greeting\""), QStringLiteral("\"greeting\": 12"), "expected a text"},
        {"control character", 3, QStringLiteral("\"greeting\""), QStringLiteral("\"greeting\": \"Hal\\tlo\""), "control character"},
        {"web address", 3, QStringLiteral("\"greeting\""), QStringLiteral("\"greeting\": \"see https://x.example\""), "web address"},
        {"missing case", 5, QStringLiteral("\"compassDirection\""), QStringLiteral("\"compassDirection\": {\"n\": \"No\"}"),
         "case \"s\" is missing"},
        {"unknown case", 5, QStringLiteral("\"compassDirection\""),
         QStringLiteral("\"compassDirection\": {\"n\": \"No\", \"s\": \"Su\", \"x\": \"X\"}"), "unknown case \"x\""},
        {"fixed text changed", 6, QStringLiteral("\"vesselMmsi\""), QStringLiteral("\"vesselMmsi\": \"MMSI-Nr.\""),
         "must read exactly as in English"},
        {"pair split", 8, QStringLiteral("\"settingsTrackDeleted\""), QStringLiteral("\"settingsTrackDeleted\": \"Erledigt\""),
         "must have the same text as \"settingsDeleted\""},
        {"product name dropped", 9, QStringLiteral("\"invite\""), QStringLiteral("\"invite\": [\"Einladung\", \"({downloadLink})\"]"),
         "the product name appears 0 times, expected once"},
        {"link dropped", 9, QStringLiteral("\"invite\""), QStringLiteral("\"invite\": [\"Quillfin\", \"laden\"]"),
         "placeholder {downloadLink} appears 0 times"},
        {"duplicate key", 10, {}, QStringLiteral("\"greeting\": \"Servus\""), "key \"greeting\": the key stands twice"},
        {"wrong locale", 2, QStringLiteral("\"@@locale\""), QStringLiteral("\"@@locale\": \"yy\""), "\"@@locale\" must be \"xx\""},
        {"bad JSON", 4,  // where the parser stopped
         QStringLiteral("\"greeting\""), QStringLiteral("\"greeting\": \"Hallo"), "not valid JSON"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines = kGoodLines;
        if (c.replace.isEmpty()) {
            lines << c.with;
        } else {
            // The prefixes include the closing quote of the key, so a key cannot match a longer
            // one that begins the same way. Leaving the loop at the first match also means that it
            // never runs on over a list that has just lost an entry.
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].startsWith(c.replace)) {
                    if (c.with.isEmpty())
                        lines.removeAt(i);
                    else
                        lines[i] = c.with;
                    break;
                }
        }
        // A new folder for each case, so the generated header cannot be left over from an earlier
        // run when its absence is checked below.
        const QString dir = qf::test::tempDir();
        write(dir + QStringLiteral("/app_en.json"), kTemplate);
        write(dir + QStringLiteral("/app_xx.json"), translation(lines));
        const GenRun run = generate(dir);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        const QString where = QDir::cleanPath(dir + QStringLiteral("/app_xx.json")) +
                              (c.line > 0 ? QStringLiteral(":%1").arg(c.line) : QString()) + QStringLiteral(": error: ");
        EXPECT_TRUE(run.output.contains(where)) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.message))) << run.output.toStdString();
        // A refused catalogue must not leave a header behind that a build could pick up.
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/out/app_localizations.h")));
    }
}

TEST(L10nGeneratorTest, TemplateMustDeclareWhatItUses)
{
    // Each template is complete in itself and breaks one rule between a text and its "@" metadata,
    // or the rule for key names.
    const struct {
        const char *what;
        const char *templateText;
        const char *message;
    } cases[] = {
        {"undeclared placeholder", R"({"@@locale": "en", "a": "Hi {name}"})", "key \"a\": unknown placeholder {name}"},
        {"unused placeholder", R"({"@@locale": "en", "a": "Hi", "@a": {"placeholders": {"name": {"type": "String"}}}})",
         "key \"a\": placeholder {name} appears 0 times"},
        {"bad type", R"({"@@locale": "en", "a": "{n}", "@a": {"placeholders": {"n": {"type": "double"}}}})",
         "the type \"String\" or \"int\""},
        {"unknown build setting", R"({"@@locale": "en", "a": "{site}", "@a": {"buildSettings": {"site": ""}}})",
         "build setting \"site\" is not given"},
        {"key not an identifier", R"({"@@locale": "en", "A-b": "x"})", "key \"A-b\": a key is a lowerCamelCase name"},
        {"metadata without key", R"({"@@locale": "en", "@a": {}})", "key \"@a\": metadata for a key that does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = qf::test::tempDir();
        // No translation is written. The first test shows that this alone gives status 0, so the
        // status 1 here comes from the template.
        write(dir + QStringLiteral("/app_en.json"), c.templateText);
        const GenRun run = generate(dir);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        // Checks the path and the message but no line number, as each of these templates is a
        // single line.
        EXPECT_TRUE(run.output.contains(QDir::cleanPath(dir + QStringLiteral("/app_en.json"))));
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.message))) << run.output.toStdString();
    }
}

}  // namespace
