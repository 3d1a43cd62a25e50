#pragma once
// Time and events as a run sees them: a clock, a way to let the front end's events through
// while a step waits, worker threads beside the caller, and the host application's process.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class TClock {
 public:
  virtual ~TClock() = default;
  // Milliseconds since a fixed point, truncated to 32 bits; differences survive the wrap.
  virtual uint32_t Ticks() = 0;
  // The calendar: seconds since 1970-01-01T00:00:00Z, the system's unless a test moves it.
  virtual int64_t Now();
};

// The system's random source, for what must differ between installations.
class TRandomSource {
 public:
  virtual ~TRandomSource() = default;
  // 64 random bits; throws std::runtime_error, saying why, when the source gives none.
  virtual uint64_t Draw() = 0;
};

class TEventPump {
 public:
  virtual ~TEventPump() = default;
  // Lets pending events (clicks, repaints, a close request) be handled.
  virtual void ProcessMessages() = 0;
  // Lets events be handled for `ms` milliseconds.
  virtual void WaitForEvents(int ms) = 0;
  // Runs `work` once on each of `threads` threads of their own, on which HTTP clients may
  // work, and returns once all have ended; events are handled meanwhile. An exception from
  // `work` ends only its own thread's share.
  virtual void RunThreadsBeside(std::size_t threads, const std::function<void()>& work) = 0;
};

// One process as it was when watched: a process that the system later gives its id is
// another one.
class TWatchedProcess {
 public:
  virtual ~TWatchedProcess() = default;
  // True while that process has not ended.
  virtual bool Running() = 0;
};

class TProcessWatch {
 public:
  virtual ~TProcessWatch() = default;
  // Process `pid` as it is now. One that does not exist now has ended, whatever process may
  // take its id later.
  virtual std::unique_ptr<TWatchedProcess> Watch(int64_t pid) = 0;
};

// Runs work(i) for every i below `count`, on up to `threads` threads at once, beside the
// caller. An exception from work(i) ends only that item.
void RunOnWorkers(TEventPump& events, std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t)>& work);
