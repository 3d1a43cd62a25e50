/*
 * Builds an update in memory and writes its installed half to disk. MakeUpdate fills a table of
 * files with their installed and served bytes, then renders the update list from the finished
 * table, so an entry added after that would be absent from the list. Install writes the installed
 * copies into a directory that must already exist.
 */
#include "Update.h"

#include <fstream>
#include <random>
#include <stdexcept>

#include "support/Sha256Hex.h"
#include "support/ZstdPatch.h"

namespace crash {

namespace {

using std::filesystem::perms;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// Random bytes, so any prefix of one version differs from the other version.
std::string Noise(std::size_t size, unsigned seed) {
  // A fixed seed gives the same bytes on every run; each caller passes a different one so that no
  // two contents match.
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer, so the check below also catches a write that fails only at that
  // point.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ListText(const std::string& urlBase, const std::vector<ListedFile>& files) {
  std::string list = "[INFO]\nVERSION=2.0\n[UPDATEFILE]\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    list += "FILE" + n + "=" + urlBase + "/" + files[i].name + "\nVERSION" + n + "=2.0\n";
    const ListedFile& f = files[i];
    // A file without a patch gets only its FILE and VERSION lines. One with a patch must also have
    // an installed copy, as its hash is taken below.
    if (f.patch.empty()) continue;
    using test_support::Sha256Hex;
    list += "SIZE" + n + "=" + std::to_string(f.served.size()) + "\nSHA256" + n + "=" +
            Sha256Hex(f.served) + "\nPATCH" + n + "_1=" + urlBase + "/" + f.name + ".patch\n" +
            "PATCHFROM" + n + "_1=" + Sha256Hex(*f.installed) + "\nPATCHSIZE" + n +
            "_1=" + std::to_string(f.patch.size()) + "\nPATCHSHA256" + n +
            "_1=" + Sha256Hex(f.patch) + "\n";
  }
  return list;
}

}  // namespace

Update MakeUpdate(const std::string& urlBase) {
  const perms normal =
      perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  const perms executable = normal | perms::owner_exec | perms::group_exec | perms::others_exec;
  Update u;
  u.files = {
      {"app.bin", Noise(2 * MiB, 1), Noise(3 * MiB, 2), executable},
      {"core.dat", Noise(512 * KiB, 3), Noise(200 * KiB, 4), normal},
      {"tiny.cfg", "v=1\n", "v=2\n\n", normal},
      {"readme.txt", "old readme\n", "the new readme, a little longer\n", normal},
      {"plugin.dat", std::nullopt, Noise(1 * MiB, 5), normal},
  };
  // A rebuilt library: its installed bytes with some changed and some inserted.
  ListedFile patched{"lib.so", Noise(1 * MiB, 6), {}, normal};
  patched.served = *patched.installed;
  patched.served.insert(4096, Noise(16 * KiB, 7));
  // Flips one byte at 100, 300, 500, 700 and 900 KiB; the next step, 1100 KiB, is past the end of
  // the 1040 KiB file.
  for (std::size_t at = 100 * KiB; at < patched.served.size(); at += 200 * KiB)
    patched.served[at] ^= 0x42;
  patched.patch = test_support::MakePatch(*patched.installed, patched.served);
  u.files.push_back(std::move(patched));
  const std::string address = "[UPDATE]\nLISTADDRESS=" + urlBase + "/" + kListName + "\n";
  u.config = address + "[INFO]\nVERSION=1.0\n";
  // Listed first, as a list ordered by name has it: the new version is recorded by it.
  u.files.insert(u.files.begin(),
                 {kConfigName, u.config, address + "[INFO]\nVERSION=2.0\n", normal});
  // Rendered after the insertion above, so Config.ini is numbered FILE1 and lib.so FILE7.
  u.list = ListText(urlBase, u.files);
  return u;
}

void Install(const std::string& appDir, const Update& update) {
  WriteFile(appDir + "/" + kConfigName, update.config);
  WriteFile(appDir + "/" + kUserDataName, kUserData);
  for (const ListedFile& f : update.files) {
    // A file the update brings, such as plugin.dat, must be absent beforehand.
    if (!f.installed) continue;
    const std::string path = appDir + "/" + f.name;
    WriteFile(path, *f.installed);
    std::filesystem::permissions(path, f.perms);
  }
}

}  // namespace crash
