// The elevation decision, and the Windows calls behind it.
#include "app/win32/Elevation.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <algorithm>
#include <iterator>

#include "app/win32/Relaunch.h"
#include "cli/CommandLine.h"
#include "platform/win32/files/FileHandle.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/process/ProgramPath.h"
#include "platform/win32/system/Utf16.h"

namespace {

// The elevated copy's arguments: the marker, then --start where the options (the arguments
// before any "--") lack it, then the options but --relaunch. The host's command after "--"
// stays here: started by the elevated copy, it would run as administrator.
std::vector<std::string> ForElevatedCopy(const std::vector<std::string>& args) {
  std::vector<std::string> copy{kElevatedMarker};
  const auto optionsEnd = std::find(args.begin(), args.end(), "--");
  if (std::find(args.begin(), optionsEnd, "--start") == optionsEnd) copy.push_back("--start");
  std::copy_if(args.begin(), optionsEnd, std::back_inserter(copy),
               [](const std::string& arg) { return arg != "--relaunch"; });
  return copy;
}

// A new file that vanishes when closed: only a refusal of access counts as not writable, so
// that no other fault (a full disk, a name taken) asks for rights that would not help.
bool DirectoryWritable(const std::wstring& dir) {
  const std::wstring probe =
      WideJoined(dir, L".updater-write-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(GetTickCount64()));
  const TFileHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                     nullptr));
  return file || GetLastError() != ERROR_ACCESS_DENIED;
}

bool Elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const TFileHandle owned(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

TElevatedEnd RunElevated(const std::vector<std::string>& args, const std::wstring& dir) {
  const std::wstring program = ModuleFileName();
  if (program.empty()) return {GetLastError()};
  const std::wstring parameters = QuoteCommandLine(args);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = dir.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return {GetLastError()};
  // Without a handle the copy's end cannot be known: reported as a failure, never as success.
  if (!info.hProcess) return {0, ExitFailed};
  const TFileHandle process(info.hProcess);
  DWORD code = ExitFailed;
  if (WaitForSingleObject(info.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(info.hProcess, &code))
    code = ExitFailed;
  return {0, static_cast<int>(code)};
}

}  // namespace

bool TakeElevatedMarker(std::vector<std::string>& args) {
  if (args.empty() || args.front() != kElevatedMarker) return false;
  args.erase(args.begin());
  return true;
}

TElevationResult ElevateIfNeeded(const std::vector<std::string>& args, bool asked,
                                 const TElevationSystem& system) {
  if (asked || system.directoryWritable() || system.elevated()) return {};
  const TElevatedEnd end = system.runElevated(ForElevatedCopy(args));
  if (end.error == 0) return {TElevation::Started, end.exitCode};
  return {end.error == ERROR_CANCELLED ? TElevation::Declined : TElevation::Failed};
}

TElevationSystem WindowsElevation(const std::string& dir) {
  const std::wstring wide = AbsoluteWidePath(dir);
  const std::wstring current = CurrentDirectoryPath(dir);
  return {[wide] { return DirectoryWritable(wide); }, [] { return Elevated(); },
          [current](const std::vector<std::string>& args) { return RunElevated(args, current); }};
}
