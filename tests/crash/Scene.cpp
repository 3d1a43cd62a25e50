/*
 * Builds a root with the installed application in app/ and a sibling directory of decoys, then
 * compares snapshots to report changes outside app/.
 */
#include "Scene.h"

#include <filesystem>

namespace crash {

namespace fs = std::filesystem;

Scene::Scene(const Update& update)
    : rootPath_(fs::canonical(root_.path()).string()),
      app_(rootPath_ + "/app"),
      outside_(rootPath_ + "/outside") {
  fs::create_directory(app_);
  fs::create_directory(outside_);
  Install(app_, update);
  for (const ListedFile& f : update.files) {
    test_support::WriteFile(outside_ + "/" + f.name, "decoy " + f.name + "\n");
    test_support::WriteFile(outside_ + "/" + f.name + ".bak", "decoy backup\n");
  }
  // Taken last, so the decoys written above count as the starting state, not as intrusions.
  before_ = Snapshot(rootPath_, app_);
}

std::vector<std::string> Scene::Intrusions() const {
  return Differences(before_, Snapshot(rootPath_, app_));
}

}  // namespace crash
