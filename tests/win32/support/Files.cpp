// File helpers for the Win32 tests.
#include "support/Files.h"

#include <atomic>

#include "platform/win32/files/FileHandle.h"
#include "platform/win32/files/RemoveEntry.h"
#include "platform/win32/system/Utf16.h"
#include "support/ProcessHandle.h"

namespace win32_test {

// A short write counts as a failure too. Share mode 0 makes the open fail while someone else has
// the file open for reading or writing.
bool WriteWholeFile(const std::wstring& path, const std::string& content) {
  const TFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file &&
         WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written,
                   nullptr) &&
         written == content.size();
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  // Sharing read, write and delete lets this open a file that another handle still has open for
  // writing or deletion, such as one a running program is working on.
  const TFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string content;
  char buffer[4096];
  DWORD read = 0;
  // ReadFile reports the end of a file as success with zero bytes, so the count has to be tested
  // as well as the result.
  while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
    content.append(buffer, read);
  return content;
}

DWORD Attributes(const std::wstring& path) {
  return GetFileAttributesW(path.c_str());
}

namespace {

// The host's path of a Windows path, through Wine's own export; empty when not under Wine.
std::string UnixPath(const std::wstring& path) {
  using TUnixName = char* (*)(const wchar_t*);
  // Looked up at run time because the kernel32 of Windows itself has no such export; linking
  // against it would keep the tests from starting there. A null result is how the helpers below
  // learn that there is no host.
  const auto unixName = reinterpret_cast<TUnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = unixName ? unixName(path.c_str()) : nullptr;
  if (!name) return {};
  std::string result = name;
  // Wine allocates the name on the process heap and leaves freeing it to the caller, so it is
  // copied first and then released with HeapFree.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Starts `script` with the host's sh; Wine gives no handle to wait on for a host program.
bool RunOnHost(const std::string& script) {
  // Drive Z: is Wine's usual mapping of the host's root directory. The double quotes make the
  // script one argument of -c, while the single quotes that Quoted adds pass through to sh.
  std::wstring command = L"Z:\\bin\\sh -c \"" + Utf8ToUtf16(script) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return false;
  // The two owners close the handles on return, which does not end the program. True therefore
  // means only that sh was started, not that the script has finished or succeeded.
  const TProcessHandle process(info.hProcess), thread(info.hThread);
  return true;
}

// Polls every 10 ms and reports nothing: when the deadline passes, the entry may still be there.
void WaitForEntryToGo(const std::wstring& path, DWORD milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  while (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && GetTickCount64() < deadline)
    Sleep(10);
}

// The host's path of `name` in `dir`, quoted for sh; empty when there is no host.
std::string HostPath(const std::wstring& dir, const std::string& name) {
  const std::string unixDir = UnixPath(dir);
  return unixDir.empty() ? std::string() : Quoted(unixDir + "/" + name);
}

// Runs `script` on the host and waits for it through a marker it makes in `dir` when it
// succeeded; bounded to 10 s.
bool RunOnHostIn(const std::wstring& dir, const std::string& script) {
  // Each call gets its own marker name (.host-done-0, then .host-done-1), so calls from several
  // threads of this process in one directory do not take each other's marker for their own.
  static std::atomic<unsigned> counter{0};
  const std::string marker = ".host-done-" + std::to_string(counter++);
  const std::string hostMarker = HostPath(dir, marker);
  const std::wstring markerPath = dir + L"\\" + Utf8ToUtf16(marker);
  // The && before touch ties the marker to the script's success. A script that fails makes none,
  // so the call waits out the full 10 s before it returns false. The marker is deleted again so
  // that tests do not find it in their directory.
  return !hostMarker.empty() && RunOnHost(script + " && touch " + hostMarker) &&
         WaitForEntry(markerPath, 10000) && DeleteFileW(markerPath.c_str());
}

// Wine's CreateSymbolicLinkW does nothing and says it did, so the host's ln makes the link.
bool MakeHostLink(const std::wstring& dir, const std::string& target, const std::string& link) {
  const std::string hostLink = HostPath(dir, link);
  return !hostLink.empty() && RunOnHostIn(dir, "ln -s -- " + Quoted(target) + " " + hostLink);
}

// C:\t\a.txt gives C:\t. A path without a backslash comes back whole, because substr takes npos as
// "to the end".
std::wstring Parent(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\'));
}

// C:\t\a.txt gives a.txt. Without a backslash, npos + 1 wraps to 0 and the whole path is the leaf.
std::string Leaf(const std::wstring& path) {
  return Utf16ToUtf8(path.substr(path.find_last_of(L'\\') + 1));
}

bool IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

TLink MakeSymbolicLink(const std::wstring& dir, const std::string& target,
                       const std::string& link) {
  const std::wstring linkPath = dir + L"\\" + Utf8ToUtf16(link);
  const std::wstring targetPath = dir + L"\\" + Utf8ToUtf16(target);
  // Windows has separate links for files and directories, so the kind of the target must be known
  // first. It is looked up relative to dir, as the link itself resolves; a target that does not
  // exist counts as a file.
  const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                      (IsDirectory(targetPath) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (CreateSymbolicLinkW(linkPath.c_str(), Utf8ToUtf16(target).c_str(), flags) &&
      IsReparsePoint(linkPath))
    return TLink::Seen;
  return MakeHostLink(dir, target, link) ? TLink::SeenThrough : TLink::None;
}

std::string HostMode(const std::wstring& path) {
  const std::wstring dir = Parent(path);
  const std::string out = ".host-mode";
  const std::string file = HostPath(dir, Leaf(path));
  // The answer travels through a file because RunOnHost gives no pipe to the host program. The
  // marker is touched only after stat has ended, so the file is complete when it is read.
  if (file.empty() || !RunOnHostIn(dir, "stat -c %a -- " + file + " > " + HostPath(dir, out)))
    return {};
  std::string mode = ReadWholeFile(dir + L"\\" + Utf8ToUtf16(out)).value_or("");
  DeleteFileW((dir + L"\\" + Utf8ToUtf16(out)).c_str());
  while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r')) mode.pop_back();
  return mode;
}

bool SetHostMode(const std::wstring& path, const std::string& mode) {
  const std::string file = HostPath(Parent(path), Leaf(path));
  return !file.empty() && RunOnHostIn(Parent(path), "chmod " + mode + " -- " + file);
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Looks for the directory entry itself rather than opening what it names, which is why a dangling
// link is found. The loop tests before it checks the time, so even a wait of 0 ms looks once.
bool WaitForEntry(const std::wstring& path, DWORD milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  do {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      return true;
    }
    Sleep(10);
  } while (GetTickCount64() < deadline);
  return false;
}

namespace {

// Past MAX_PATH Windows takes a path only in the extended form.
std::wstring Reachable(const std::wstring& path) {
  // MAX_PATH is 260, so a path of 247 characters stays as it is and one of 248 gets the prefix. A
  // path that already starts with two backslashes, extended or a network share, is left alone.
  const bool prefixed = path.rfind(L"\\\\", 0) == 0;
  return prefixed || path.size() < MAX_PATH - 12 ? path : L"\\\\?\\" + path;
}

}  // namespace

// Works depth first, since RemoveDirectoryW takes only an empty directory. The extended prefix is
// added at each level where the path has grown too long.
void RemoveTree(const std::wstring& given) {
  const std::wstring dir = Reachable(given);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = dir + L"\\" + name;
      const DWORD attributes = GetFileAttributesW(path.c_str());
      // A directory that is a reparse point goes to the other branch: descending into it would
      // empty the directory it links to.
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(path);
      } else {
        // One entry that cannot be removed must not stop the rest. It leaves the directory
        // non-empty, so RemoveDirectoryW fails below and the host gets its turn.
        try {
          RemoveEntry(Utf16ToUtf8(path));
        } catch (const std::exception&) {
        }
      }
    } while (FindNextFileW(search, &found));
    // The search holds a handle on the directory, so it is closed before the directory is removed.
    FindClose(search);
  }
  // What Windows calls cannot remove under Wine (a host link left behind), the host can.
  if (RemoveDirectoryW(dir.c_str())) return;
  const std::string hostDir = UnixPath(given);
  // RunOnHost does not wait for rm, so the directory is polled for up to 5 s; whether it went is
  // not reported.
  if (!hostDir.empty() && RunOnHost("rm -rf -- " + Quoted(hostDir))) WaitForEntryToGo(dir, 5000);
}

}  // namespace win32_test
