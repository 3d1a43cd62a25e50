// 取消 and a close request stop the run in every phase of its requests, whatever the server
// does: no message, nothing installed, the button back at "升级".
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/posix/Files.h"
#include "support/ConnectionDropper.h"
#include "support/UpdateList.h"
#include "support/WindowFixture.h"

using test_support::ConnectionDropper;
using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::UpdateList;
using test_support::WindowTest;
using test_support::WriteFile;

namespace {

enum class Stop { Cancel, Close };

struct Phase {
  const char* name;
  const char* method;  // the request the run waits for when it is stopped
  const char* target;
  Response response;  // that request's answer
};

class StopAnywhereTest : public WindowTest {
 protected:
  // A newer list naming f.bin then b.txt; `phase` scripts the request that misbehaves.
  void Serve(const Phase& phase) {
    Server().reset();
    Server().on("*", "/list.ini",
                Response{.body = UpdateList("2.0")
                                     .File(Server().url("/f.bin"))
                                     .File(Server().url("/b.txt"))
                                     .Text()});
    Server().file("/f.bin", std::string(600000, 'f'));
    Server().file("/b.txt", "new b");
    Server().on(phase.method, phase.target, phase.response);
    WriteConfig("/list.ini", "1.0");
    WriteFile(app / "f.bin", "old f");
    WriteFile(app / "b.txt", "old b");
    DeleteFile(app / "f.bin.bak");
    dialogs.clear();
    form->show();
  }

  // Stops the run once the misbehaving request has reached the server (and, for a body,
  // once its first bytes are in), then checks that the run ended by itself.
  void RunAndStop(const Phase& phase, Stop how) {
    const std::string method = phase.method, target = phase.target;
    const bool body = method == "GET";
    During(
        [&] {
          return Server().count(method, target) > 0 &&
                 (!body || phase.response.stallAfterHeaders || form->pgbMinor->value() > 0);
        },
        [&] {
          if (how == Stop::Cancel) {
            Click();
          } else {
            form->close();
          }
        });
    ConnectionDropper guard;  // would end a run that the stop did not end
    Click();
    EXPECT_FALSE(guard.TimedOut()) << "the stop did not end the run";
  }
};

TEST_F(StopAnywhereTest, CancelOrCloseEndsTheRunSilentlyInEveryPhase) {
  const Phase phases[] = {
      {"list HEAD never answered", "HEAD", "/list.ini", {.stallBeforeHeaders = true}},
      {"size query never answered", "HEAD", "/f.bin", {.stallBeforeHeaders = true}},
      {"body trickles",
       "GET",
       "/f.bin",
       {.body = std::string(600000, 'f'), .trickleBytes = 1000, .trickleIntervalMs = 100}},
      {"body stalls",
       "GET",
       "/f.bin",
       {.headers = {{"Content-Length", "600000"}},
        .contentLength = false,
        .stallAfterHeaders = true}},
  };
  for (const Phase& phase : phases) {
    for (Stop how : {Stop::Cancel, Stop::Close}) {
      SCOPED_TRACE(std::string(phase.name) + (how == Stop::Cancel ? ", 取消" : ", close"));
      Serve(phase);
      RunAndStop(phase, how);

      EXPECT_TRUE(dialogs.empty()) << dialogs.front().Text;
      EXPECT_EQ(ButtonText(), "升级");
      EXPECT_FALSE(form->Run().Running());
      EXPECT_EQ(form->isVisible(), how == Stop::Cancel);
      EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
      EXPECT_EQ(ReadFile(app / "b.txt"), "old b");
      EXPECT_FALSE(FileExists(app / "f.bin.del"));
      // Nothing is asked after the stop: no further size query, no download. b.txt's size is
      // asked beside f.bin's, so a stop during the size queries may come before or after it.
      const bool download = std::string(phase.method) == "GET";
      const int sizeQueries = Server().count("HEAD", "/b.txt");
      if (phase.target == std::string("/f.bin") && !download) {
        EXPECT_LE(sizeQueries, 1);
      } else {
        EXPECT_EQ(sizeQueries, download ? 1 : 0);
      }
      EXPECT_EQ(Server().count("GET", "/f.bin"), download ? 1 : 0);
      EXPECT_EQ(Server().count("GET", "/b.txt"), 0);
    }
  }
}

}  // namespace
