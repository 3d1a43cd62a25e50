// A detached start of the host application, in its own directory.
#include "app/win32/Relaunch.h"

#include <windows.h>

#include <cwchar>

#include "platform/win32/files/Paths.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"

namespace {

// The quoting CommandLineToArgvW undoes: backslashes count only before a quote.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');
  line += L'"';
}

// A relative path is the application's own: CreateProcessW would take it from the caller's
// current directory. Bare names keep the system's search, which starts in this program's
// directory, the application's. `dir` is the application's directory as the new process's
// current directory names it: a short form where the long one passes MAX_PATH, which
// CreateProcessW cannot start a program from.
std::vector<std::string> FromApplicationDirectory(std::vector<std::string> args,
                                                  const std::wstring& dir) {
  std::string& command = args.front();
  const bool separated = command.find_first_of("\\/") != std::string::npos;
  const bool rooted = command.starts_with('\\') || command.starts_with('/') ||
                      (command.size() >= 2 && command[1] == ':');
  if (!separated || rooted) return args;
  std::string base = Utf16ToUtf8(dir);
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  command = base + command;
  return args;
}

// Windows compares variable names ignoring case.
bool SameVariable(const wchar_t* entry, const std::wstring& prefix) {
  return _wcsnicmp(entry, prefix.c_str(), prefix.size()) == 0;
}

// This process's environment block with `setting` in place of its variable's own value.
std::wstring EnvironmentWith(const std::wstring& setting) {
  const std::size_t equals = setting.find(L'=');
  const std::wstring prefix = setting.substr(0, equals == std::wstring::npos ? 0 : equals + 1);
  std::wstring block;
  wchar_t* const strings = GetEnvironmentStringsW();
  for (const wchar_t* e = strings; e && *e; e += wcslen(e) + 1)
    if (prefix.empty() || !SameVariable(e, prefix)) block.append(e).push_back(L'\0');
  if (strings) FreeEnvironmentStringsW(strings);
  if (!prefix.empty()) block.append(setting).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

std::wstring QuoteCommandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, Utf8ToUtf16(arg));
  }
  return line;
}

std::string StartDetached(const std::vector<std::string>& args, const std::string& dir,
                          const std::string& setting) {
  if (args.empty()) return "no command";
  try {
    const std::wstring where = CurrentDirectoryPath(dir);
    std::wstring line = QuoteCommandLine(FromApplicationDirectory(args, where));
    std::wstring environment = EnvironmentWith(Utf8ToUtf16(setting));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), where.c_str(), &startup, &started))
      return args.front() + ": " + SystemErrorText(GetLastError());
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {};
  } catch (const TWin32Error& e) {
    return e.what();
  }
}
