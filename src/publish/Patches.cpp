#include "publish/Patches.h"

#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "core/Utf8Path.h"
#include "platform/zstd/PatchEncoder.h"
#include "publish/ContentAddress.h"
#include "publish/Output.h"
#include "publish/PatchName.h"
#include "publish/Refusal.h"
#include "publish/Utf8Names.h"

namespace fs = std::filesystem;

namespace {

// The longest name most file systems hold.
constexpr std::size_t kMaxNameBytes = 255;

// A previous release's copy of a file, read whole: the encoder looks back into all of it.
struct TSource {
  std::string content;
  TSha256Digest digest{};
};

// Why the tree's entry at `path` gives no reference, or empty; `missing` when there is none.
// Links are not followed and nothing but a regular file is opened: an installation holds what
// the release put there, never what a link in the vendor's tree happens to point at, and a
// FIFO would block the read.
std::string SourceProblem(const fs::path& path, bool& missing) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  missing = status.type() == fs::file_type::not_found;
  if (missing) return "missing";
  if (error) return "cannot be read: " + error.message();
  if (fs::is_symlink(status)) return "is a link, which is not followed";
  if (!fs::is_regular_file(status)) return "is not a regular file";
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return "cannot be read: " + error.message();
  if (size > static_cast<std::uintmax_t>(kMaxPatchedFileSize)) return "is over 2 GiB";
  return {};
}

TSource ReadSource(const fs::path& path) {
  TSource source;
  std::error_code error;
  source.content.reserve(static_cast<std::size_t>(fs::file_size(path, error)));
  TSha256 hash;
  ReadFileBlocks(Utf8String(path), [&](const char* data, std::size_t size) {
    source.content.append(data, size);
    hash.Update(data, size);
  });
  source.digest = hash.Final();
  return source;
}

void FeedTarget(const TReleaseFile& file, const std::optional<std::string>& configText,
                const std::function<void(const char*, std::size_t)>& each) {
  if (configText && file.name == kConfigName)
    each(configText->data(), configText->size());
  else
    ReadFileBlocks(file.path, each);
}

// The patch from `source` to the release's file, or nothing when it would be over half the
// file: the encoder stops as soon as it is.
std::optional<std::string> Encode(const TSource& source, const TReleaseFile& file,
                                  const TListEntry& entry, const TPatchJob& job) {
  const auto limit = static_cast<std::size_t>(entry.size / 2);
  std::string patch;
  bool fits = true;
  const TPatchEncoder::TSink sink = [&](std::string_view piece) {
    patch.append(piece);
    return fits = patch.size() <= limit;
  };
  TPatchEncoder encoder(source.content, entry.size);
  FeedTarget(file, *job.configText, [&](const char* data, std::size_t size) {
    if (fits) encoder.Add({data, size}, sink);
  });
  if (fits) encoder.Finish(sink);
  if (!fits) return std::nullopt;
  return patch;
}

// What an installation of one previous release downloads, with and without its patches.
struct TSaving {
  int patches = 0;
  std::int64_t whole = 0;
  std::int64_t patched = 0;
  void Moves(std::int64_t size) { whole += size, patched += size; }
  void Patched(const TListEntry& entry, const TListPatch& patch) {
    patched -= entry.size - patch.size;
  }
};

const TListPatch* PatchFrom(const TListEntry& entry, const TSha256Digest& from) {
  for (const TListPatch& patch : entry.patches)
    if (patch.from == from) return &patch;
  return nullptr;
}

class TPatchMaker {
 public:
  TPatchMaker(const TPatchJob& job, const std::vector<TReleaseFile>& files, std::ostream& messages)
      : job_(job), messages_(messages) {
    for (const TReleaseFile& file : files) names_.insert(file.name);
  }

  // The patch of one file from one tree, if it is worth making.
  void Make(const std::string& dir, const TReleaseFile& file, TListEntry& entry, TSaving& saving) {
    const fs::path path = Utf8Path(dir) / Utf8Path(file.name);
    bool missing = false;
    if (const std::string problem = SourceProblem(path, missing); !problem.empty()) {
      saving.Moves(entry.size);
      if (!missing) Note(file.name, dir, Utf8String(path) + " " + problem);
      return;
    }
    const TSource source = ReadSource(path);
    if (source.digest == entry.sha256) return;  // unchanged: the updater keeps it
    saving.Moves(entry.size);
    if (const TListPatch* earlier = PatchFrom(entry, source.digest))
      return saving.Patched(entry, *earlier);  // an earlier tree had the same file
    if (const TListPatch* patch = Patch(dir, file, entry, source)) {
      saving.Patched(entry, *patch);
      ++saving.patches;
    }
  }

  const std::vector<std::string>& Made() const { return made_; }

 private:
  const TListPatch* Patch(const std::string& dir, const TReleaseFile& file, TListEntry& entry,
                          const TSource& source) {
    if (entry.size > kMaxPatchedFileSize) return Note(file.name, dir, "it is over 2 GiB");
    // The updater keeps a cut-off patch as NAME.patch, and takes none that would overwrite a file.
    if (names_.contains(file.name + ".patch"))
      return Note(file.name, dir, "the release has " + file.name + ".patch, the patch's work file");
    const std::string name = PatchName(file.name, source.digest);
    if (name.size() > kMaxNameBytes) return Note(file.name, dir, "its name would be too long");
    const std::optional<std::string> patch = Encode(source, file, entry, job_);
    if (!patch) return Note(file.name, dir, "it would be more than half the file");
    return &Write(name, *patch, source.digest, entry, dir);
  }

  const TListPatch* Note(const std::string& name, const std::string& dir, const std::string& why) {
    messages_ << "updater-publish: no patch for " << name << " from " << dir << ": " << why << "\n";
    return nullptr;
  }

  const TListPatch& Write(const std::string& name, const std::string& patch,
                          const TSha256Digest& from, TListEntry& entry, const std::string& dir) {
    TSha256 hash;
    hash.Update(patch.data(), patch.size());
    const TSha256Digest digest = hash.Final();
    const std::string path = Place(name, digest, patch);
    const auto size = static_cast<std::int64_t>(patch.size());
    entry.patches.push_back({job_.baseUrl + path, from, size, digest});
    made_.push_back(path);
    messages_ << "updater-publish: made " << path << ": " << size << " bytes instead of "
              << entry.size << ", for installations of " << dir << "\n";
    return entry.patches.back();
  }

  // Writes the patch where it is served from; returns its path below the base URL.
  std::string Place(const std::string& name, const TSha256Digest& digest,
                    const std::string& patch) {
    if (job_.contentDir.empty()) {
      ReplaceWholeFile(Utf8String(Utf8Path(job_.releaseDir) / Utf8Path(name)), patch);
      return name;
    }
    const std::string path = ContentPath(name, digest);
    PlaceContentBytes(job_.contentDir, path, patch);
    return path;
  }

  std::set<std::string> names_;
  std::vector<std::string> made_;
  const TPatchJob& job_;
  std::ostream& messages_;
};

}  // namespace

void CheckPatchSources(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    std::error_code error;
    if (!fs::is_directory(Utf8Path(dir), error))
      throw ERefusal("--patch-from " + dir + ": not a directory" +
                     (error ? ": " + error.message() : ""));
  }
}

std::vector<std::string> MakePatches(const TPatchJob& job, const std::vector<TReleaseFile>& files,
                                     std::vector<TListEntry>& entries, std::ostream& messages) {
  TPatchMaker maker(job, files, messages);
  for (const std::string& dir : job.fromDirs) {
    TSaving saving;
    for (std::size_t i = 0; i < files.size(); ++i) maker.Make(dir, files[i], entries[i], saving);
    messages << "updater-publish: from " << dir << ": " << saving.patches
             << " patches; an installation of it downloads " << saving.patched
             << " bytes instead of " << saving.whole << " (" << saving.whole - saving.patched
             << " saved)\n";
  }
  return maker.Made();
}
