// A detached start of the host application, in its own directory.
#include "app/win32/Relaunch.h"

#include <windows.h>

#include "platform/win32/Paths.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/Utf16.h"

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

}  // namespace

std::wstring QuoteCommandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, Utf8ToUtf16(arg));
  }
  return line;
}

std::string StartDetached(const std::vector<std::string>& args, const std::string& dir) {
  try {
    std::wstring line = QuoteCommandLine(args);
    const std::wstring where = CurrentDirectoryPath(dir);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, where.c_str(), &startup, &started))
      return args.front() + ": " + SystemErrorText(GetLastError());
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {};
  } catch (const TWin32Error& e) {
    return e.what();
  }
}
