#pragma once
// The file operations of an update run, with the guarantees the run relies on. Each platform
// binds them to its own file system calls; every path is absolute.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileStamp.h"
#include "core/FileText.h"
#include "core/Stream.h"
#include "core/UnboundLimit.h"
#include "trust/Sha256.h"

struct TFileCheck;

// A new work file's bytes mapped for writing, so that a decoder makes the file in place rather
// than in memory of its own. Its room is reserved on disk first: a write through a mapping
// that finds the disk full is a fault, not an error.
class TOutputMapping {
 public:
  virtual ~TOutputMapping() = default;
  virtual std::span<char> Bytes() = 0;
  // The bytes before `to` are written and need not stay in this process's memory: they stay
  // in the file and come back when read. A hint.
  virtual void Release(std::size_t to) { static_cast<void>(to); }
  // Ends the mapping and cuts the file to its first `size` bytes, its end from then on. Throws
  // EFileError with the path and the system's reason.
  virtual void Finish(int64_t size) = 0;
};

// A work file of the run's own (NAME.bak): a new file, or one an earlier run left cut off and
// this one continues. Write throws EFileError with the path and the system's reason.
class TWorkFile : public TStream {
 public:
  // Writes out what Write holds back; Sync, Close and the destructor do it too.
  virtual void Drain() = 0;
  // Flushes written data to disk.
  virtual void Sync() = 0;
  // The same, just after TRunFiles::SyncFileSystem made a pass over the file system that holds
  // the file: what that pass put on disk needs no flush of its own.
  virtual void SyncAfterPass() { Sync(); }
  // Closes the file; later writes fail. Throws when the close reports an error.
  virtual void Close() = 0;
  // Gives the file the access rights of `installed`, as far as they may be copied; false
  // when `installed` is missing or they cannot be set.
  virtual bool CopyPermissions(const std::string& installed) = 0;
  // Starts writeback of what was written so far, without waiting for it.
  virtual void StartWriteback() = 0;
  // Empties a resumed file, to write it again from its first byte.
  virtual void StartOver() = 0;
  // The run will not read the bytes from `from` to `to` again: their cache may go. A hint.
  virtual void DropCached(int64_t from, int64_t to) const = 0;
  // Hands the bytes the file held when it was resumed to `sink`, in order.
  virtual void ReadResumed(TStream& sink) const = 0;
  // Bytes taken by Write since the file was opened; End() counts the resumed ones too.
  virtual int64_t Written() const = 0;
  virtual int64_t End() const = 0;
  // Bytes the file held when it was resumed; 0 for a new file.
  virtual int64_t Resumed() const = 0;
  virtual const std::string& Path() const = 0;

  // Notes kept with the file, which follow it through renames (after Drain). Best effort:
  // where the file system keeps none, a write fails and a read finds nothing.
  virtual std::optional<TFileStamp> Stamp() const = 0;
  virtual std::optional<std::string> ReadNote(const std::string& name) const = 0;
  virtual bool WriteNote(const std::string& name, const std::string& value) = 0;
  virtual void RemoveNote(const std::string& name) = 0;

  // The file, new and with nothing written yet, grown to `room` bytes reserved on disk and
  // mapped for writing; Written() and End() are then the size its mapping ends with. nullptr,
  // with the path and the reason in `why`, when it cannot be (a full disk), or the system
  // maps none.
  virtual std::unique_ptr<TOutputMapping> MapOutput(int64_t room, std::string& why) {
    static_cast<void>(room);
    why = Path() + ": no mapping on this system";
    return nullptr;
  }
};

// A file's bytes mapped for reading, valid while it lives: a patch's source is read where it
// lies, not copied into memory.
class TMappedFile {
 public:
  virtual ~TMappedFile() = default;
  virtual std::string_view Bytes() const = 0;
  // The pages read so far need not stay in this process's memory; they come back when read
  // again. A hint.
  virtual void Release() const {}
};

// Held while a run (or a rollback) works on the application directory.
class TRunLock {
 public:
  virtual ~TRunLock() = default;
  // False when another holder has the lock.
  virtual bool Acquired() const = 0;
};

class TRunFiles {
 public:
  virtual ~TRunFiles() = default;

  // One update at a time per directory. Throws EFileError when the lock cannot be made.
  virtual std::unique_ptr<TRunLock> Lock(const std::string& dir) = 0;
  // A new file for writing: whatever held the name is removed first and never receives a
  // byte. Throws EFileError with the path and the reason.
  virtual std::unique_ptr<TWorkFile> Create(const std::string& path) = 0;
  // A download an earlier run left cut off, reopened to append to: only a regular file of
  // the user's own holding more than 0 and fewer than `below` bytes; else nullptr.
  virtual std::unique_ptr<TWorkFile> Resume(const std::string& path, int64_t below) = 0;
  // Removes a file; false when none was removed (none there, or it could not be).
  virtual bool Delete(const std::string& path) = 0;
  // Something of that name exists, of whatever kind.
  virtual bool Exists(const std::string& path) = 0;
  // The installed file at `path` is a regular file with the listed size and hash.
  virtual bool Holds(const std::string& path, const TFileCheck& check) = 0;
  // Puts `copy` in the place of `installed`, keeping the previous copy as `old`; the name
  // `installed` holds a whole file at every instant. Empty, or what failed and the system's
  // reason; then the installed file is back under its own name as far as the system allows.
  virtual std::string SwapIn(const std::string& installed, const std::string& copy,
                             const std::string& old) = 0;
  // Puts the previous copy `old` back at `installed` the same way; empty, or why it could not.
  virtual std::string PutBack(const std::string& old, const std::string& installed) = 0;
  // Makes the directory's entries (the renames in it) durable. Throws EFileError.
  virtual void SyncDirectory(const std::string& dir) = 0;
  // A head start for many files' flushes: one pass over the file system holding `dir`.
  virtual bool SyncFileSystem(const std::string& dir) = 0;
  // Background flushes of work files go to the file system that holds `path`.
  virtual void SetFlushAnchor(const std::string& path) = 0;
  // Differs after every boot: a note about bytes only in the cache holds until then.
  virtual std::string BootId() = 0;
  // The whole content of a regular file of at most `limit` bytes, not following a link;
  // nothing when there is none, it is larger or it cannot be read.
  virtual std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) = 0;
  // The whole content of the regular file at `path` (a link followed: the installation's own
  // files may be links an administrator made), of at most `limit` bytes. A FIFO, a device or a
  // directory is refused without waiting on it. Nothing, with the path and the reason, when
  // there is no such file, it is larger or it cannot be read.
  virtual TFileText ReadText(const std::string& path, std::size_t limit) = 0;
  // Writes `text` to the new file `work`, flushes it and renames it over `path`. Throws
  // EFileError with the path and the reason.
  virtual void WriteWhole(const std::string& path, const std::string& work,
                          const std::string& text) = 0;
  // Appends `line` to the log at `path`, moving a log that would pass `limit` bytes to
  // PATH.1 first. Empty, or why it was not written (it is not a regular file of one link...).
  virtual std::string AppendLog(const std::string& path, const std::string& line,
                                int64_t limit) = 0;
  // The SHA-256 of the installed regular file at `path` (a link is not followed), from its note
  // when that was made for the file as it stands, else read (and noted for the next run);
  // nothing when there is no such file or it cannot be read, or the system keeps none.
  virtual std::optional<TSha256Digest> Digest(const std::string& path) {
    static_cast<void>(path);
    return std::nullopt;
  }
  // The regular file at `path` (a link is not followed) mapped read-only; nullptr, with the
  // path and the reason in `why`, when it cannot be, or the system maps none.
  virtual std::unique_ptr<TMappedFile> Map(const std::string& path, std::string& why) {
    why = path + ": no mapping on this system";
    return nullptr;
  }
  // The room on the file system that holds `path`; nothing when the system cannot tell.
  virtual std::optional<TDiskSpace> FreeSpace(const std::string& path) {
    static_cast<void>(path);
    return std::nullopt;
  }
  // For each of a list's names (in list order), whether the directory `dir` cannot hold it as a
  // file of its own (a device name, a name that means another file). None by default.
  virtual std::vector<bool> NamesItCannotHold(const std::string& dir,
                                              const std::vector<std::string>& names) {
    static_cast<void>(dir);
    return std::vector<bool>(names.size(), false);
  }
  // Whether a directory entry of this system can hold `name`: by default at most 255 bytes, as
  // on Linux's file systems (NAME_MAX).
  virtual bool NameFits(const std::string& name) { return name.size() <= 255; }
  // The form in which this system's directories compare `name`: two names of one form are one
  // entry. By default the name itself, byte for byte.
  virtual std::string NameKey(const std::string& name) { return name; }
};
