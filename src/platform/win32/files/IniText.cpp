// Decoding of INI texts: the choice is pure code, the conversions are the system's.
#include "platform/win32/files/IniText.h"

#include "core/IniFile.h"
#include "core/TextEncoding.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"

namespace {

std::wstring Utf16FromBytes(std::string_view body, bool bigEndian) {
  // Checked first because the halved size below would silently drop a last lone byte.
  if (body.size() % 2 != 0)
    throw TWin32Error("UTF-16 text of an odd number of bytes (" + std::to_string(body.size()) + ")",
                      ERROR_NO_UNICODE_TRANSLATION);
  std::wstring text(body.size() / 2, L'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The casts keep a byte of 0x80 or more from being sign-extended where char is signed, which
    // would set the high bits of the unit.
    const auto first = static_cast<unsigned char>(body[2 * i]);
    const auto second = static_cast<unsigned char>(body[2 * i + 1]);
    // Bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
    text[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return text;
}

}  // namespace

std::string IniTextToUtf8(std::string_view bytes, UINT ansiCodePage) {
  const TTextChoice choice = ChooseTextEncoding(bytes);
  switch (choice.encoding) {
    case TTextEncoding::Utf8:
      return std::string(choice.body);
    case TTextEncoding::Utf16Le:
    case TTextEncoding::Utf16Be:
      return Utf16ToUtf8(Utf16FromBytes(choice.body, choice.encoding == TTextEncoding::Utf16Be));
    case TTextEncoding::Ansi:
      return Utf16ToUtf8(CodePageToUtf16(choice.body, ansiCodePage));
  }
  // Reached only for a value outside the enumerators above, as each of those cases returns.
  return {};
}

std::string IniTextToUtf8(std::string_view bytes) {
  return IniTextToUtf8(bytes, GetACP());
}

namespace {

// Only a TWin32Error, such as the one for an odd byte count, becomes nullopt; other exceptions,
// such as std::bad_alloc, pass through to the caller.
std::optional<std::string> DecodeOrNothing(std::string_view bytes) {
  try {
    return IniTextToUtf8(bytes);
  } catch (const TWin32Error&) {
    return std::nullopt;
  }
}

}  // namespace

TIniTextDecoder WindowsIniTextDecoder() {
  return &DecodeOrNothing;
}
