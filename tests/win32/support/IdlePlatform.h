#pragma once
// A platform for window tests that start no run. The run the window owns makes its HTTP
// client and reads the clock (the system's tick count) when it is made; every other use, and
// any request, is counted and refused, so a test can show that opening, laying out and closing
// the window reach no file, server, process or event loop of the run's.
#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "engine/RunPlatform.h"

namespace win32_test {

class TIdlePlatform : public THttpClients,
                      public TRunFiles,
                      public TEventPump,
                      public TClock,
                      public TProcessWatch {
 public:
  TRunPlatform Platform() { return {*this, *this, *this, *this, *this}; }
  int Uses() const { return uses_; }

  std::unique_ptr<THttpClient> NewClient() override { return std::make_unique<TClient>(*this); }
  std::function<std::unique_ptr<THttpClient>()> NewCookieGroup() override { Refuse(); }
  std::unique_ptr<TRunLock> Lock(const std::string&) override { Refuse(); }
  std::unique_ptr<TWorkFile> Create(const std::string&) override { Refuse(); }
  std::unique_ptr<TWorkFile> Resume(const std::string&, int64_t) override { Refuse(); }
  bool Delete(const std::string&) override { Refuse(); }
  bool Exists(const std::string&) override { Refuse(); }
  bool Holds(const std::string&, const TFileCheck&) override { Refuse(); }
  std::string SwapIn(const std::string&, const std::string&, const std::string&) override {
    Refuse();
  }
  std::string PutBack(const std::string&, const std::string&) override { Refuse(); }
  void SyncDirectory(const std::string&) override { Refuse(); }
  bool SyncFileSystem(const std::string&) override { Refuse(); }
  void SetFlushAnchor(const std::string&) override { Refuse(); }
  std::string BootId() override { Refuse(); }
  std::optional<std::string> ReadSmallFile(const std::string&, std::size_t) override { Refuse(); }
  TFileText ReadText(const std::string&, std::size_t) override { Refuse(); }
  void WriteWhole(const std::string&, const std::string&, const std::string&) override { Refuse(); }
  std::string AppendLog(const std::string&, const std::string&, int64_t) override { Refuse(); }
  void ProcessMessages() override { Refuse(); }
  void WaitForEvents(int) override { Refuse(); }
  void RunThreadsBeside(std::size_t, const std::function<void()>&) override { Refuse(); }
  uint32_t Ticks() override { return GetTickCount(); }
  std::unique_ptr<TWatchedProcess> Watch(int64_t) override { Refuse(); }

 private:
  // Stopping a client with no request under way is all a window without a run may do.
  class TClient : public THttpClient {
   public:
    explicit TClient(TIdlePlatform& platform) : platform_(platform) {}
    void Head(const std::string&) override { platform_.Refuse(); }
    void Get(const std::string&, TStream&) override { platform_.Refuse(); }
    void Disconnect() override {}
    void Interrupt() override {}

   private:
    TIdlePlatform& platform_;
  };

  [[noreturn]] void Refuse() {
    ++uses_;
    throw std::logic_error("the platform was used, though no run was started");
  }
  std::atomic<int> uses_{0};
};

}  // namespace win32_test
