// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/query_decode.h"

#include <gtest/gtest.h>

namespace {

// Checks query decoding, lookup by name, and component encoding. Pairs keep the order of the
// query, a name without a value gets an empty one, and a broken percent escape stays as text.
TEST(QueryDecode, PlusIsSpaceAndPercentIsUtf8)
{
    // An encoded %2B must end as a plus, so plus signs become spaces before percent escapes are
    // decoded, not after.
    const auto pairs = qf::decodeQuery(u"?url=https%3A%2F%2Fh%2Fa%2Bb&name=Sea+Bass&flag&x=%C3%A9%zz");
    ASSERT_EQ(pairs.size(), 4);
    EXPECT_EQ(pairs[0].second, QStringLiteral("https://h/a+b"));
    EXPECT_EQ(pairs[1].second, QStringLiteral("Sea Bass"));
    EXPECT_EQ(pairs[2].first, QStringLiteral("flag"));
    EXPECT_TRUE(pairs[2].second.isEmpty());
    EXPECT_EQ(pairs[3].second, QStringLiteral("\u00e9%zz"));
    EXPECT_EQ(qf::queryValue(pairs, u"name"), QStringLiteral("Sea Bass"));
    // A missing name gives no value.
    EXPECT_FALSE(qf::queryValue(pairs, u"missing"));
    EXPECT_EQ(qf::decodeQueryComponent(u"%"), QStringLiteral("%"));
}

TEST(QueryDecode, EncodeUriComponentMatchesJavaScript)
{
    EXPECT_EQ(qf::encodeUriComponent(u"https://h/{z}/a b?c=1&d=é!*'()~"),
              QStringLiteral("https%3A%2F%2Fh%2F%7Bz%7D%2Fa%20b%3Fc%3D1%26d%3D%C3%A9!*'()~"));
    EXPECT_EQ(qf::decodeQueryComponent(qf::encodeUriComponent(u"a+b c")), QStringLiteral("a+b c"));
}

}  // namespace
