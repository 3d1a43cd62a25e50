#pragma once
// How often libgcrypt's random generator has gathered entropy in this process. Under Wine 8 a
// gathering asks for every process's handles, and the prefix's server crashes answering that
// while another process is starting: no test program may gather, so tests count.
namespace win32_test {

// How often a gatherer added to libgcrypt's pool; 0 when this process never started libgcrypt.
unsigned long EntropyGatherings();

}  // namespace win32_test
