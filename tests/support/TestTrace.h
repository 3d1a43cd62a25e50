#pragma once
// Breadcrumbs for a test that may hang: where the file named by UPDATER_TEST_TRACE is set (the
// Windows tests' runner sets it), each line goes there at once, so that whoever finds the
// test stuck can read what it last did even when the process can no longer speak.
#include <string>

namespace test_support {

// Appends "<ms since start> <line>"; does nothing without UPDATER_TEST_TRACE.
void Trace(const std::string& line);

}  // namespace test_support
