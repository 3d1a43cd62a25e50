#pragma once
// A fresh root with the installed application in app/ and, beside it, a directory the run
// works from and must not touch.
#include <string>
#include <vector>

#include "TreeSnapshot.h"
#include "Update.h"
#include "support/TempDir.h"

namespace crash {

class Scene {
 public:
  explicit Scene(const Update& update);

  // Absolute and canonical, without a trailing '/'.
  const std::string& App() const { return app_; }
  // The run's working directory; it holds decoys named like the listed files.
  const std::string& Outside() const { return outside_; }
  // What changed under the root outside app/ since the scene was made.
  std::vector<std::string> Intrusions() const;

 private:
  test_support::TempDir root_;
  std::string rootPath_;
  std::string app_;
  std::string outside_;
  TreeSnapshot before_;
};

}  // namespace crash
