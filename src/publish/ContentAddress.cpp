/*
 * Places published files under paths made of their SHA-256 and name. ContentPath makes the
 * relative path, and the placing functions join it to the output directory and create the
 * directories above it. A copied file is first written under a temporary name, hashed again,
 * compared with its list entry and only then renamed to its final name.
 */
#include "publish/ContentAddress.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/Utf8Path.h"
#include "publish/Output.h"
#include "publish/Refusal.h"
#include "publish/Utf8Names.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const std::error_code& error) {
  throw std::runtime_error("cannot " + what + ": " + error.message());
}

// The copy is checked against the list: a file that changed since it was hashed would
// otherwise go up under another file's digest.
void CheckCopy(const std::string& copy, const TListEntry& entry, const std::string& source) {
  // Hashing the copy, not the source, checks the very bytes that the rename will publish.
  const TFileDigest digest = DigestFile(copy);
  if (digest.size != entry.size || digest.sha256 != entry.sha256)
    throw std::runtime_error(source + " changed while it was published: its copy " + copy +
                             " is not what the list says (" + std::to_string(entry.size) +
                             " bytes, SHA-256 " + ToHex(entry.sha256) + ")");
}

void MakeParent(const fs::path& target) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) Fail("create the directory " + Utf8String(target.parent_path()), error);
}

}  // namespace

std::string ContentDir(const std::string& output) {
  // Made absolute first because a bare "list.ini" has an empty parent path.
  return Utf8String(fs::absolute(Utf8Path(output)).parent_path());
}

void CheckContentPlace(const std::string& output, const std::string& dir) {
  const fs::path files = fs::absolute(Utf8Path(output)).parent_path() / "files";
  const fs::path release = fs::absolute(Utf8Path(dir));
  std::error_code error;
  // Climbs from the release directory to the root. fs::equivalent compares what the paths lead to,
  // so a link or another spelling of files/ is found too; a files/ that does not exist yet matches
  // nothing.
  for (fs::path at = release; !at.empty(); at = at.parent_path()) {
    if (fs::equivalent(at, files, error))
      throw ERefusal("--content-addressed puts the files into " + Utf8String(files) +
                     ", which holds the release directory " + dir + "; write the list elsewhere");
    // The root is its own parent, so the loop would never end without this.
    if (at == at.parent_path()) break;
  }
}

std::string ContentPath(const TListEntry& entry) {
  return ContentPath(entry.name, entry.sha256);
}

std::string ContentPath(const std::string& name, const TSha256Digest& sha256) {
  return "files/" + ToHex(sha256) + "/" + name;
}

void PlaceContentBytes(const std::string& outDir, const std::string& path,
                       const std::string& content) {
  const fs::path target = Utf8Path(outDir) / Utf8Path(path);
  MakeParent(target);
  ReplaceWholeFile(Utf8String(target), content);
}

void PlaceContentFile(const std::string& outDir, const TListEntry& entry,
                      const std::string& source) {
  const fs::path target = Utf8Path(outDir) / Utf8Path(ContentPath(entry));
  // Beside the target, so that the rename stays within one file system: "a.dll" is copied as
  // "a.dll.new".
  const fs::path temp = fs::path(target).concat(".new");
  const std::string shown = Utf8String(target);
  MakeParent(target);
  std::error_code error;
  fs::remove(temp,
             error);  // a leftover of a run that stopped; a link there is removed, not followed
  if (error) Fail("remove " + Utf8String(temp), error);
  // Without an overwrite option copy_file fails on an existing file, hence the removal above.
  fs::copy_file(Utf8Path(source), temp, error);
  if (error) Fail("copy " + source + " to " + Utf8String(temp), error);
  try {
    CheckCopy(Utf8String(temp), entry, source);
    fs::rename(temp, target, error);
    if (error) Fail("rename " + Utf8String(temp) + " to " + shown, error);
  } catch (...) {
    // This overwrites `error`, but the exception in flight already holds its message.
    fs::remove(temp, error);
    throw;
  }
}
