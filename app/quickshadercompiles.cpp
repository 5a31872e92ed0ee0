#include "quickshadercompiles.h"

#include <cstdlib>

namespace {
constexpr const char *kVariable = "GALLIVM_PERF";
}

QuickShaderCompiles::QuickShaderCompiles()
{
    if (!std::getenv(kVariable))
        m_chosen = ::setenv(kVariable, "nopt", 0) == 0;
}

void QuickShaderCompiles::driverStarted()
{
    // Added last to the environment, the variable's removal moves no other entry, so a read on
    // another thread meanwhile finds every other variable.
    if (m_chosen)
        ::unsetenv(kVariable);
    m_chosen = false;
}

QuickShaderCompiles::~QuickShaderCompiles()
{
    driverStarted();
}
