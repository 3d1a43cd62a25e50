#pragma once
// Facts about an open file that tell whether its content changed, and short notes kept with it.
#include <cstdint>
#include <optional>
#include <string>

#include "core/FileStamp.h"

// The stamp of an open regular file; nullopt for anything else or when it cannot be read.
std::optional<TFileStamp> StampOf(int fd);
// True when the open file's last change (its modification and its status change time) lies
// at least one timestamp tick of its file system before now: any write from now on gives it
// another time. Call it before reading the file that a note will speak for.
bool ChangeSettled(int fd);
// Short notes kept with a file (extended attributes of the user namespace): they follow the
// inode through renames and go with it. Best effort: where the file system keeps none, a
// write fails and a read finds nothing.
std::optional<std::string> ReadFileNote(int fd, const std::string& name);
bool WriteFileNote(int fd, const std::string& name, const std::string& value);
void RemoveFileNote(int fd, const std::string& name);
// Makes an open file's data durable; false when that fails.
bool SyncFileData(int fd);
// Differs after every boot: what a note says about bytes that were only in the page cache
// holds until the next boot at most.
std::string BootId();
