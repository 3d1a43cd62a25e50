#pragma once
// Watches one update run of a window: when its phases start and end, how many work events
// it fired, and how far the file transfer has come (readable from another thread).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

class TfrmMain;

class RunProbe {
 public:
  using Clock = std::chrono::steady_clock;

  // Wraps the window's HTTP event handlers; the window must outlive the probe's use.
  explicit RunProbe(TfrmMain& form);

  // Called by the dialog function for every box the run shows.
  void OnDialog(const std::string& text);

  int64_t Events() const { return events_; }
  // Body bytes of the current file transfer; 0 while the list is coming down.
  int64_t FileBytes() const { return fileBytes_.load(); }
  // A file's body is on its way: it has begun and not all of its announced length is in.
  bool InFileTransfer() const { return begins_ >= 2 && fileBytes_ < fileLength_; }
  const std::string& FirstMessage() const { return firstMessage_; }

  Clock::time_point listDone{};     // last event of the list transfer
  Clock::time_point filesBegin{};   // first file transfer started
  Clock::time_point lastEvent{};    // last event of any transfer
  Clock::time_point firstDialog{};  // the first box of the run (success or failure)

 private:
  void Begin();
  void Work(int64_t count);

  int begins_ = 0;
  int64_t events_ = 0;
  std::atomic<int64_t> fileBytes_{0};
  int64_t fileLength_ = 0;
  std::string firstMessage_;
};
