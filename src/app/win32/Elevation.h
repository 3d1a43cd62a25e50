#pragma once
// A window run in a directory its user cannot write (an application under Program Files) asks
// Windows, once, to start it again with an administrator's rights: the UAC prompt. Declined,
// the run goes on as the user and meets the usual error boxes.
#include <functional>
#include <string>
#include <vector>

// What the decision needs from the system; the tests give their own.
struct TElevationSystem {
  std::function<bool()> directoryWritable;
  std::function<bool()> elevated;
  // Starts the program elevated with `args`: 0, or the system's error (ERROR_CANCELLED when
  // the user declines the prompt).
  std::function<unsigned long(const std::vector<std::string>& args)> startElevated;
};

enum class TElevation {
  NotNeeded,  // writable, or already elevated: nothing more to ask for
  Started,    // the elevated copy runs; this one ends
  Declined,   // the user said no
  Failed,     // Windows could not start it
};

// The first argument of an elevated copy: it never asks again, even where Windows gave it no
// more rights (UAC turned off for a standard user, or Wine).
inline constexpr char kElevatedMarker[] = "--elevated";

// Removes the marker from the front of `args`; true when it was there.
bool TakeElevatedMarker(std::vector<std::string>& args);

// `args` are the program's, without the marker; the elevated copy gets them behind the
// marker, with --start where they lack it. `asked`: this copy is already the elevated one.
TElevation ElevateIfNeeded(const std::vector<std::string>& args, bool asked,
                           const TElevationSystem& system);

// The program in `dir` on this system.
TElevationSystem WindowsElevation(const std::string& dir);
