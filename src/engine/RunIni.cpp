/*
 * Supplies the INI reader with text that is size-limited, then decoded.
 */
#include "engine/RunIni.h"

#include <optional>
#include <string>

namespace {

std::optional<std::string> ReadRunIni(TRunFiles& files, TIniTextDecoder decoder,
                                      const std::string& path) {
  TFileText read = files.ReadText(path, kMaxIniFileSize);
  if (!read.text) return std::nullopt;  // a missing or unreadable file reads as empty
  return DecodedIniText(std::move(*read.text), decoder);
}

}  // namespace

// The callback holds `files` by reference, so `files` must outlive this object; `decoder` is
// copied.
TRunIni::TRunIni(TRunFiles& files, TIniTextDecoder decoder)
    : TIniSource([&files, decoder](const std::string& path) {
        return ReadRunIni(files, decoder, path);
      }) {}
