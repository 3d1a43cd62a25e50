#pragma once
// A window in a temporary application directory, with its boxes answered and recorded,
// talking to the loopback server.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/GlobalFunction.h"
#include "core/RunPlace.h"
#include "platform/LinuxPlatform.h"
#include "platform/posix/Files.h"
#include "platform/qt/Dialogs.h"
#include "support/AppEntries.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "ui/qt/Main.h"

namespace test_support {

inline std::string Text(const QString& s) {
  return s.toStdString();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server().reset();
    SetDialogFunction([this](const TDialogRequest& r) {
      dialogs.push_back(r);
      if (onDialog) onDialog(r);
      if (r.Kind != TDialogKind::YesNo) return TDialogResult::Ok;
      return answerYes ? TDialogResult::Yes : TDialogResult::No;
    });
    form = std::make_unique<TfrmMain>(LinuxPlatform(), place);
    form->show();
  }
  void TearDown() override {
    form.reset();
    SetDialogFunction(nullptr);
  }

  // Config.ini pointing at the server's list, with the given local version.
  void WriteConfig(const std::string& listTarget, const std::string& version) {
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url(listTarget) +
                                      "\n[INFO]\nVERSION=" + version + "\n");
  }

  // The texts of the boxes shown so far, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& d : dialogs) out.push_back(d.Text);
    return out;
  }

  void Click() { form->btnUpdate->click(); }
  // Readies another run in the same test: no scripts, requests or boxes yet, and the window
  // shown again, since the previous run may have closed it.
  void StartClean() {
    Server().reset();
    dialogs.clear();
    form->show();
  }

  // Runs `action` once, from inside a run, as soon as `when` holds. The check rides on a
  // timer, so it runs where the window lets events through: during a transfer.
  void During(std::function<bool()> when, std::function<void()> action) {
    auto* timer = new QTimer(form.get());  // owned by the window
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, when, action] {
      if (!when()) return;
      timer->stop();
      action();
    });
    timer->start();
  }
  std::string ButtonText() const { return Text(form->btnUpdate->text()); }

  std::set<std::string> Names() const { return AppEntryNames(app.path()); }

  TempDir app;
  const TRunPlace place = RunPlaceInDir(app.path());
  std::unique_ptr<TfrmMain> form;
  std::vector<TDialogRequest> dialogs;
  std::function<void(const TDialogRequest&)> onDialog;
  bool answerYes = true;
};

}  // namespace test_support
