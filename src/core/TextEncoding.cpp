// The choice of encoding for the INI texts the updater reads.
#include "core/TextEncoding.h"

#include "core/Utf8.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

}  // namespace

TTextChoice ChooseTextEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) {
    const std::string_view body = bytes.substr(kUtf8Mark.size());
    if (IsValidUtf8(body)) return {TTextEncoding::Utf8, body};
    return {TTextEncoding::Ansi, bytes};
  }
  if (bytes.starts_with(kUtf16LeMark))
    return {TTextEncoding::Utf16Le, bytes.substr(kUtf16LeMark.size())};
  if (bytes.starts_with(kUtf16BeMark))
    return {TTextEncoding::Utf16Be, bytes.substr(kUtf16BeMark.size())};
  if (IsValidUtf8(bytes)) return {TTextEncoding::Utf8, bytes};
  return {TTextEncoding::Ansi, bytes};
}

const char* EncodingName(TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::Utf8:
      return "UTF-8";
    case TTextEncoding::Utf16Le:
      return "UTF-16 LE";
    case TTextEncoding::Utf16Be:
      return "UTF-16 BE";
    case TTextEncoding::Ansi:
      return "the ANSI code page";
  }
  return "an unknown encoding";
}
