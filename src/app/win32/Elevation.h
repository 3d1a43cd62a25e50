#pragma once
// A window run in a directory its user cannot write (an application under Program Files) asks
// Windows, once, to start it again with an administrator's rights: the UAC prompt. Declined,
// the run goes on as the user and meets the usual error boxes. Accepted, this copy waits for
// the elevated one and ends with its exit code; the host is relaunched by this copy, as the
// user, never by the elevated one.
#include <functional>
#include <string>
#include <vector>

// How the elevated copy ended, or why it did not start.
struct TElevatedEnd {
  unsigned long error = 0;
  int exitCode = 0;
};

// What the decision needs from the system; the tests give their own.
struct TElevationSystem {
  std::function<bool()> directoryWritable;
  std::function<bool()> elevated;
  // Starts the program elevated with `args` and waits for it to end: error 0 and its exit
  // code, or the system's error (ERROR_CANCELLED when the user declines the prompt).
  std::function<TElevatedEnd(const std::vector<std::string>& args)> runElevated;
};

enum class TElevation {
  NotNeeded,  // writable, or already elevated: nothing more to ask for
  Started,    // the elevated copy ran; this one ends with its exit code
  Declined,   // the user said no
  Failed,     // Windows could not start it
};

// The first argument of an elevated copy: it never asks again, even where Windows gave it no
// more rights (UAC turned off for a standard user, or Wine).
inline constexpr char kElevatedMarker[] = "--elevated";

// Removes the marker from the front of `args`; true when it was there.
bool TakeElevatedMarker(std::vector<std::string>& args);

struct TElevationResult {
  TElevation outcome = TElevation::NotNeeded;
  int exitCode = 0;  // Started: the elevated copy's
};

// `args` are the program's, without the marker; the elevated copy gets them behind the
// marker, with --start where they lack it and without --relaunch and its command, which this
// copy starts as the user once the elevated one has ended. `asked`: this copy is already the
// elevated one.
TElevationResult ElevateIfNeeded(const std::vector<std::string>& args, bool asked,
                                 const TElevationSystem& system);

// The program in `dir` on this system.
TElevationSystem WindowsElevation(const std::string& dir);
