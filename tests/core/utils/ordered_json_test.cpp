// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/ordered_json.h"

#include <gtest/gtest.h>

namespace {

using qf::OrderedJson;

// Checks that the JSON type keeps members in insertion order, tells integers from doubles, and
// writes text back in a fixed layout. Values are built in code or parsed, then compared through
// toJson() or by member lookup. Parsing gives an empty result on bad input, so the tests check the
// result before they read from it.
TEST(OrderedJson, KeepsInsertionOrderAndNumberText)
{
    OrderedJson o = OrderedJson::object({{"zoom", 12.0}, {"a", 1}, {"center", OrderedJson::array({-74.0, 40.5})}});
    o.insert(QStringLiteral("name"), QStringLiteral("Bank \"A\"\n\u00e9\U0001F41F"));
    o.insert(QStringLiteral("zoom"), 3.5);  // replaced in place
    // The double -74.0 keeps its .0 while the integer 1 has none, and zoom stays first after its
    // replacement.
    EXPECT_EQ(o.toJson().toStdString(),
              "{\"zoom\":3.5,\"a\":1,\"center\":[-74.0,40.5],\"name\":\"Bank \\\"A\\\"\\n\u00e9\U0001F41F\"}");
}

TEST(OrderedJson, ParseRoundTripKeepsOrderAndTypes)
{
    const QByteArray text = R"({"b":[1,2.5,-0.001,true,null,"x\u00e9\ud83d\udc1f"],"a":{"z":1e-7,"y":12345678901234}})";
    QString error;
    const auto v = OrderedJson::parse(text, &error);
    ASSERT_TRUE(v) << error.toStdString();
    EXPECT_TRUE((*v)[u"b"].toArray()[0].isInt());
    EXPECT_TRUE((*v)[u"b"].toArray()[1].isDouble());
    // The number is beyond the 32-bit range, so a narrower integer would change it.
    EXPECT_EQ((*v)[u"a"][u"y"].toInt(), 12345678901234);
    EXPECT_EQ(v->toJson().toStdString(),
              "{\"b\":[1,2.5,-0.001,true,null,\"x\u00e9\U0001F41F\"],\"a\":{\"z\":1e-7,\"y\":12345678901234}}");
    EXPECT_EQ(*OrderedJson::parse(v->toJson()), *v);
}

TEST(OrderedJson, RejectsMalformedInput)
{
    const char *bad[] = {"", "{", "[1,]", "{\"a\" 1}", "tru", "01", "1.", "\"\\x\"", "\"abc", "[1] 2",
                         "{\"a\":1,}", "\"\x01\"", "-", "1e"};
    for (const char *b : bad) {
        SCOPED_TRACE(b);
        EXPECT_FALSE(OrderedJson::parse(QByteArrayView(b)));
    }
    EXPECT_FALSE(OrderedJson::parse(QByteArray(2000, '[')));  // nesting bound, no stack overflow
}

TEST(OrderedJson, ManyMembersWithDuplicatesParseInLinearTime)
{
    // 200,000 members, every tenth one repeating an earlier name: quadratic duplicate search
    // would take minutes here.
    QByteArray text = "{";
    constexpr int count = 200000;
    for (int i = 0; i < count; ++i) {
        // Index 9 reuses name m0, index 19 reuses m10, and so on. The last index, 199999, reuses
        // m199990, which leaves m199998 as the last new name.
        const int name = i % 10 == 9 ? i - 9 : i;
        text += (i ? ",\"m" : "\"m") + QByteArray::number(name) + "\":" + QByteArray::number(i);
    }
    text += "}";
    const auto v = OrderedJson::parse(text);
    ASSERT_TRUE(v);
    // 200,000 members less 20,000 repeats leaves 180,000.
    EXPECT_EQ(v->size(), count - count / 10);
    EXPECT_EQ(v->toObject()[0].first, QStringLiteral("m0"));
    EXPECT_EQ(v->toObject()[0].second.toInt(), 9);  // the last duplicate wins, in the first place
    EXPECT_EQ(v->toObject().back().first, QStringLiteral("m199998"));
}

TEST(OrderedJson, EscapesLikeJsonStringify)
{
    QString s = QStringLiteral("\t\u0001/");
    s.append(QChar(0xD800));  // lone surrogate
    QByteArray out;
    qf::appendJsonString(out, s);
    EXPECT_EQ(out.toStdString(), "\"\\t\\u0001/\\ud800\"");
}

}  // namespace
