// The engine's file operations on the Win32 primitives.
#include "platform/win32/files/Win32RunFiles.h"

#include <vector>

#include "core/FileError.h"
#include "core/StateFileName.h"
#include "core/WindowsNames.h"
#include "platform/win32/files/LockFile.h"
#include "platform/win32/files/MappedFile.h"
#include "platform/win32/files/NewFile.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/files/PlainFile.h"
#include "platform/win32/files/RemoveEntry.h"
#include "platform/win32/files/StoredName.h"
#include "platform/win32/files/Swap.h"
#include "platform/win32/files/TextFile.h"
#include "platform/win32/files/WorkFile.h"
#include "platform/win32/system/SystemError.h"
#include "trust/FileCheck.h"

namespace {

// Keeps the lock file's handle for as long as the object lives. An empty optional still makes an
// object, so a caller has to ask Acquired() and not test the pointer.
class TWin32Lock : public TRunLock {
 public:
  explicit TWin32Lock(std::optional<TFileHandle> held) : held_(std::move(held)) {}
  bool Acquired() const override { return held_.has_value(); }

 private:
  std::optional<TFileHandle> held_;
};

// Adds a separator only where one is needed: `C:\app` gets a backslash, `C:\app\` does not, and an
// empty `dir` leaves the bare relative name.
std::string InDirectory(const std::string& dir, const char* name) {
  return dir.empty() || dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// Hashes from the handle's current position to the end and leaves it there, so it needs a freshly
// opened file. A failed read gives nullopt, never the digest of a part.
std::optional<TSha256Digest> HashOf(const TFileHandle& file) {
  TSha256 hash;
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
      return std::nullopt;
    if (read == 0) return hash.Final();
    hash.Update(buffer.data(), read);
  }
}

bool HashMatches(const TFileHandle& file, const TSha256Digest& expected) {
  // An empty optional equals no digest, so a file that cannot be read to its end counts as a
  // mismatch.
  return HashOf(file) == expected;
}

bool Rename(const std::string& from, const std::string& to) {
  return MoveFileExW(AbsoluteWidePath(from).c_str(), AbsoluteWidePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Asked of the directory itself: which alias names which file is the file system's to say.
bool ResolvesToAnotherFile(const std::string& dir, const std::string& name) {
  try {
    // The two are joined as they stand, so `dir` must end in a separator.
    return ResolvesToAnotherName(AbsoluteWidePath(dir + name));
  } catch (const TWin32Error&) {
    // A path that cannot be looked up counts as no alias, and the name is not refused on this
    // ground.
    return false;
  }
}

}  // namespace

std::unique_ptr<TRunLock> TWin32RunFiles::Lock(const std::string& dir) {
  try {
    return std::make_unique<TWin32Lock>(TryLock(InDirectory(dir, kLockFileName)));
  } catch (const TWin32Error& e) {
    throw EFileError(e.what());
  }
}

std::unique_ptr<TWorkFile> TWin32RunFiles::Create(const std::string& path) {
  try {
    return std::make_unique<TWin32WorkFile>(CreateWorkFile(path), path, 0);
  } catch (const TWin32Error& e) {
    throw EFileError(e.what());
  }
}

std::unique_ptr<TWorkFile> TWin32RunFiles::Resume(const std::string& path, int64_t below) {
  try {
    TPlainFileInfo info;
    // `anyLinks` stays false here, unlike in the reading methods: appending to a file with a
    // second name would change what that other name holds too.
    auto file = OpenPlainFile(path, GENERIC_WRITE, OPEN_EXISTING, &info);
    // Only a real part is resumed: with `below` 1000, sizes 1 to 999 pass, while 0 and 1000 give
    // nullptr.
    if (!file || info.size <= 0 || info.size >= below) return nullptr;
    LARGE_INTEGER end{};
    // A new handle starts at offset 0, where writing would overwrite the bytes already there; a
    // zero distance from FILE_END puts the next write after them.
    if (!SetFilePointerEx(file->Get(), end, nullptr, FILE_END)) return nullptr;
    return std::make_unique<TWin32WorkFile>(std::move(*file), path, info.size);
  } catch (const TWin32Error&) {
    return nullptr;
  }
}

bool TWin32RunFiles::Delete(const std::string& path) {
  try {
    // False covers both an absent entry and one that could not be removed; a caller that needs the
    // reason has to use RemoveEntry itself.
    return RemoveEntry(path);
  } catch (const TWin32Error&) {
    return false;
  }
}

bool TWin32RunFiles::Exists(const std::string& path) {
  try {
    // True for a directory as well, and for a link itself whether or not its target exists. A
    // failed query reads as false.
    return GetFileAttributesW(AbsoluteWidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  } catch (const TWin32Error&) {
    return false;
  }
}

bool TWin32RunFiles::Holds(const std::string& path, const TFileCheck& check) {
  try {
    TPlainFileInfo info;
    const auto file = OpenPlainFile(path, GENERIC_READ, OPEN_EXISTING, &info, true);
    // The size is compared first, so a file of the wrong length is refused without being read.
    return file && info.size == check.size && HashMatches(*file, check.sha256);
  } catch (const TWin32Error&) {
    return false;
  }
}

std::optional<TSha256Digest> TWin32RunFiles::Digest(const std::string& path) {
  try {
    const auto file = OpenPlainFile(path, GENERIC_READ, OPEN_EXISTING, nullptr, true);
    return file ? HashOf(*file) : std::nullopt;
  } catch (const TWin32Error&) {
    return std::nullopt;
  }
}

std::unique_ptr<TMappedFile> TWin32RunFiles::Map(const std::string& path, std::string& why) {
  return MapFile(path, why);
}

// Returns an empty string on success, otherwise the reason. `old` is removed only while
// `installed` exists: after a stop between the two renames it may be the only file left of the
// previous version. The leading `::` picks the free function; without it the call would find this
// method again.
std::string TWin32RunFiles::SwapIn(const std::string& installed, const std::string& copy,
                                   const std::string& old) {
  try {
    // A copy a stopped run kept goes, as this run keeps its own; anything that cannot go (a
    // directory, a running program) leaves nowhere to keep this one.
    if (Exists(installed)) RemoveEntry(old);
    ::SwapIn(installed, copy, old);
    return {};
  } catch (const TWin32Error& e) {
    return e.what();
  }
}

// The newer copy is kept under OLD.new while the previous one goes back, then removed.
namespace {

// The copy put back is in place; the newer one it replaced goes, unless it is the running
// program (the rollback's own image), which no one can delete: the next run removes it.
void RemoveNewer(const std::string& newer) {
  try {
    RemoveEntry(newer);
  } catch (const TWin32Error& e) {
    if (e.Code() != ERROR_ACCESS_DENIED && e.Code() != ERROR_SHARING_VIOLATION) throw;
  }
}

}  // namespace

// Runs the swap with the roles turned: `old` is the copy moving in and the installed file is the
// one kept. For NAME and NAME.del, the newer file waits as NAME.del.new.
std::string TWin32RunFiles::PutBack(const std::string& old, const std::string& installed) {
  try {
    // The handle is a temporary that closes when the condition has been evaluated, so it is not
    // open during the renames below.
    if (!OpenPlainFile(old, GENERIC_READ, OPEN_EXISTING, nullptr, true))
      return "not a regular file, nothing restored through it";
    // With nothing installed there is no newer file to keep, and one rename is enough.
    if (!Exists(installed)) return Rename(old, installed) ? "" : SystemErrorText(GetLastError());
    const std::string newer = old + ".new";
    // A leftover from an earlier run has to go first, since the swap throws when the kept name is
    // taken.
    RemoveEntry(newer);
    ::SwapIn(installed, old, newer);
    RemoveNewer(newer);
    return {};
  } catch (const TWin32Error& e) {
    return e.what();
  }
}

std::optional<std::string> TWin32RunFiles::ReadSmallFile(const std::string& path,
                                                         std::size_t limit) {
  try {
    TPlainFileInfo info;
    const auto file = OpenPlainFile(path, GENERIC_READ, OPEN_EXISTING, &info, true);
    if (!file || info.size < 0 || static_cast<unsigned long long>(info.size) > limit)
      return std::nullopt;
    // The limit is applied again while reading, as the file may have grown since its size was
    // taken. An empty file gives an empty string, not nullopt.
    return ReadUpTo(*file, limit);
  } catch (const TWin32Error&) {
    return std::nullopt;
  }
}

TFileText TWin32RunFiles::ReadText(const std::string& path, std::size_t limit) {
  return ReadTextFile(path, limit);
}

// `path` keeps its previous text until the rename, so a failure before that leaves it untouched.
// `work` must be on the same volume, because MoveFileExW is not given the flag that lets it copy
// across volumes.
void TWin32RunFiles::WriteWhole(const std::string& path, const std::string& work,
                                const std::string& text) {
  try {
    {
      const TFileHandle file = CreateWorkFile(work);
      WriteAll(file, text, work);
      // Flushed before the rename, so that `path` does not come to name text still unwritten; the
      // enclosing block then closes the handle.
      FlushFile(file, work);
    }
    if (!Rename(work, path)) ThrowLastError("cannot rename " + work + " to " + path);
  } catch (const TWin32Error& e) {
    throw EFileError(e.what());
  }
}

std::optional<TDiskSpace> TWin32RunFiles::FreeSpace(const std::string& path) {
  try {
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceExW(AbsoluteWidePath(path).c_str(), &available, &total, nullptr))
      return std::nullopt;
    return TDiskSpace{static_cast<int64_t>(available.QuadPart),
                      static_cast<int64_t>(total.QuadPart)};
  } catch (const TWin32Error&) {
    return std::nullopt;
  }
}

std::vector<bool> TWin32RunFiles::NamesItCannotHold(const std::string& dir,
                                                    const std::vector<std::string>& names) {
  // Runs parallel to `names`: entry i is the verdict on names[i]. The name rules see the whole
  // list at once, because a name can be refused for clashing with another.
  std::vector<bool> refused(names.size(), false);
  for (const windows_names::TRefusal& r :
       windows_names::RefusedNames(names, {kOwnFileNames.begin(), kOwnFileNames.end()}))
    refused[r.index] = true;
  // Only names that passed the rules are looked up on disk, which spares a search for the others
  // and keeps reserved characters out of it.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!refused[i]) refused[i] = ResolvesToAnotherFile(dir, names[i]);
  return refused;
}

bool TWin32RunFiles::NameFits(const std::string& name) {
  const std::optional<std::size_t> units = windows_names::Utf16Length(name);
  // Counts UTF-16 units, not bytes: 255 letters é fit though they take 510 bytes in UTF-8, while
  // 128 characters outside the basic plane need 256 units and do not. A name without a length does
  // not fit.
  return units && *units <= 255;
}

std::string TWin32RunFiles::NameKey(const std::string& name) {
  return windows_names::ComparisonKey(name);
}
