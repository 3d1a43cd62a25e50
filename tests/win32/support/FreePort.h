#pragma once
// A port of 127.0.0.1 for a server that is down: nothing listens on it, as far as can be told.
namespace win32_test {

unsigned FreePort();

}  // namespace win32_test
