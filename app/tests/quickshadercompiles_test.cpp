#include "../quickshadercompiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<std::string> variable()
{
    const char *value = std::getenv("GALLIVM_PERF");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

struct Case {
    const char *name;
    const char *users; // the launcher's GALLIVM_PERF, null for none
    std::optional<std::string> whileStarting;
    std::optional<std::string> afterwards;
};

class QuickShaderCompilesTest : public ::testing::TestWithParam<Case>
{
};

// The driver starts with optimisation passes off unless the user chose otherwise; the choice is
// gone from the environment the children inherit, the user's own stays.
TEST_P(QuickShaderCompilesTest, ChoiceLastsUntilTheDriverStarted)
{
    const Case &c = GetParam();
    if (c.users)
        ::setenv("GALLIVM_PERF", c.users, 1);
    else
        ::unsetenv("GALLIVM_PERF");
    {
        QuickShaderCompiles compiles;
        EXPECT_EQ(variable(), c.whileStarting);
        compiles.driverStarted();
        EXPECT_EQ(variable(), c.afterwards);
    }
    EXPECT_EQ(variable(), c.afterwards);
    ::unsetenv("GALLIVM_PERF");
}

INSTANTIATE_TEST_SUITE_P(Launchers, QuickShaderCompilesTest,
                         ::testing::Values(Case{"none", nullptr, "nopt", std::nullopt},
                                           Case{"own", "brilinear", "brilinear", "brilinear"},
                                           Case{"empty", "", "", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
