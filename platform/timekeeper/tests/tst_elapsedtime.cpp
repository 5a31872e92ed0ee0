/*
 * Checks both text forms of a duration against a table that covers zero, unit boundaries, rounding
 * and the largest 64-bit value.
 */
#include <timekeeper/elapsedtime.h>

#include "casenames.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct TextCase {
    const char *name;
    std::uint64_t nanoseconds;
    const char16_t *shortText;
    const char16_t *fixedText;
};

const TextCase kTextCases[] = {
    {"zero", 0, u"0 ns", u"  0.00 ns"},
    {"last_ns", 999, u"999 ns", u"999.00 ns"},
    {"first_us", 1000, u"1 \u03bcs", u"  1.00 \u03bcs"},
    {"quarter_ms", 250000, u"250 \u03bcs", u"250.00 \u03bcs"},
    {"ms", 12345678, u"12.3457 ms", u" 12.35 ms"},
    {"one_and_half_s", 1500000000ULL, u"1.5 s", u"  1.50  s"},
    {"last_s_rounds_up", 59999999999ULL, u"60 s", u" 60.00  s"},
    {"minute", 60000000000ULL, u"1 m", u"  1.00  m"},
    {"hour", 3600000000000ULL, u"1 h", u"  1.00  h"},
    {"day", 86400000000000ULL, u"1 d", u"  1.00  d"},
    {"largest", std::numeric_limits<std::uint64_t>::max(), u"213504 d", u"213503.98  d"},
};

class ElapsedTimeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ElapsedTimeText, ShortAndFixedForms)
{
    const TextCase &c = GetParam();
    const benchmark::ElapsedTime t(c.nanoseconds);
    EXPECT_EQ(t.toString(false), QString::fromUtf16(c.shortText));
    EXPECT_EQ(t.toString(true), QString::fromUtf16(c.fixedText));
}

INSTANTIATE_TEST_SUITE_P(Cases, ElapsedTimeText, ::testing::ValuesIn(kTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
