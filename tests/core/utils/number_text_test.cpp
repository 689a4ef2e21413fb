// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/number_text.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Checks the number formatter three ways: against fixed texts, against node's own number layout,
// and by reading its output back with strtod. The random tests use fixed seeds, so a failure
// repeats on the next run. The node comparison writes one number per line to a child process and
// matches the answers by position, so both sides must keep the same order and count.
struct Case {
    double value;
    const char *text;
};

TEST(NumberText, FixedCases)
{
    // The rows sit on both sides of the layout switches: 0.000001 is written plainly but 9.99e-7
    // with an exponent, and 1e20 plainly but 1e21 with an exponent. Negative zero loses its sign.
    const Case cases[] = {
        {32.0, "32.0"}, {0.001, "0.001"}, {-0.3, "-0.3"}, {1e-7, "1e-7"}, {1e21, "1e+21"},
        {0.0, "0.0"}, {-0.0, "0.0"}, {0.1 + 0.2, "0.30000000000000004"}, {5e-324, "5e-324"},
        {1e20, "100000000000000000000.0"}, {123456789012345680000.0, "123456789012345680000.0"},
        {0.000001, "0.000001"}, {1.5e-6, "0.0000015"}, {9.99e-7, "9.99e-7"}, {-1e-7, "-1e-7"},
        {1.7976931348623157e308, "1.7976931348623157e+308"}, {2.5e21, "2.5e+21"}, {100.0, "100.0"},
        {-74.25, "-74.25"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"}, {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qf::formatNumber(c.value).toStdString(), c.text);
    }
}

// node's String(x) is the reference layout; ours adds ".0" where it writes a bare integer.
TEST(NumberText, AgreesWithNodeOnRandomDoubles)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty()) << "node is needed as the reference (scripts/install-deps installs it)";

    std::mt19937_64 rng(20261221);
    std::vector<double> values = {0.1, 0.2, 1.0 / 3, 2.0 / 3, 1e-6, 1e-5, 123.456, 1e21 - 65536, 1e-7 * 3,
                                  4.35, 0.000123, 65535.0, 12.0, 1e300, 2.2250738585072014e-308};
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exp10(-30, 30);
    for (int i = 0; i < 4000; ++i)
        values.push_back(unit(rng) * std::pow(10.0, exp10(rng)));
    // Bit patterns that decode to NaN or infinity are skipped, so fewer than 1000 values may be
    // added here.
    for (int i = 0; i < 1000; ++i) {
        // Arbitrary bit patterns reach subnormals and extremes.
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d))
            values.push_back(d);
    }
    // Rounding to a whole number and dividing by 1000 gives short decimals such as 123456 / 1000 =
    // 123.456, which must not grow extra digits.
    for (int i = 0; i < 500; ++i)
        values.push_back(std::round(unit(rng) * 1e6) / 1e3);

    // 17 significant digits read back exactly in both C and JavaScript.
    QByteArray input;
    for (double v : values) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g\n", v);
        input += buf;
    }
    // trim() removes the last newline, which would otherwise become an extra empty line that
    // Number() reads as 0. The answers are joined without a final newline for the same reason.
    const char *script =
        "const lines=require('fs').readFileSync(0,'utf8').trim().split('\\n');"
        "process.stdout.write(lines.map(l=>String(Number(l))).join('\\n'));";
    QProcess p;
    p.start(node, {QStringLiteral("-e"), QString::fromLatin1(script)});
    ASSERT_TRUE(p.waitForStarted());
    p.write(input);
    // The script reads its input to the end, so without this close node would keep waiting and the
    // test would time out.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QList<QByteArray> expected = p.readAllStandardOutput().split('\n');
    // Checked before the loop, because it indexes the answers by the position of the value.
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(values.size()));
    // Stops after ten mismatches, so one layout error doesn't flood the log with thousands of
    // failures.
    int mismatches = 0;
    for (size_t i = 0; i < values.size() && mismatches < 10; ++i) {
        QByteArray want = expected[static_cast<qsizetype>(i)];
        if (want == "-0")
            want = "0";
        // Brings node's whole numbers to our layout: 12 becomes 12.0, while 4.35 and 1e+21 already
        // have a point or an exponent and stay as they are.
        if (!want.contains('e') && !want.contains('.') && want != "NaN" && !want.contains("Infinity"))
            want += ".0";
        const QByteArray got = qf::formatNumberUtf8(values[i]);
        if (got != want) {
            ++mismatches;
            ADD_FAILURE() << "value " << values[i] << ": got " << got.constData() << ", node " << want.constData();
        }
    }
}

TEST(NumberText, ReadsBackExactly)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d))
            continue;
        const QByteArray t = qf::formatNumberUtf8(d);
        // Compares values, not bits, so a zero that lost its sign still passes.
        EXPECT_EQ(std::strtod(t.constData(), nullptr), d) << t.constData();
    }
}

}  // namespace
