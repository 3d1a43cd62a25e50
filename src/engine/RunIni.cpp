#include "engine/RunIni.h"

std::optional<std::string> TRunIni::IniText(const std::string& path) const {
  TFileText read = files_.ReadText(path, kMaxIniFileSize);
  if (!read.text) return std::nullopt;  // a missing or unreadable file reads as empty
  return DecodedIniText(std::move(*read.text), decoder_);
}
