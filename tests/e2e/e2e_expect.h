#pragma once
// Expectations shared by the end-to-end suites.

#include <gtest/gtest.h>

#include "installer/install_window.h"
#include "tests/e2e/e2e_support.h"

namespace qav::e2e {

/// The run ended by itself, neither killed nor timed out, with the exit code of @p end.
inline void expectEnd(const RunResult& r, installer::TInstallEnd end) {
    EXPECT_FALSE(r.timedOut) << r.describe();
    EXPECT_EQ(r.signal, 0) << r.describe();
    EXPECT_EQ(r.exitCode, installer::ExitCodeOf(end)) << r.describe();
}

} // namespace qav::e2e
