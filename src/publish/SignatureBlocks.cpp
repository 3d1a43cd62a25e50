/*
 * Cuts a file of concatenated minisign signatures into blocks of four lines and parses each one.
 * Views of the lines are enough while cutting; each block then gets its own text, so the result
 * does not depend on the input buffer.
 */
#include "publish/SignatureBlocks.h"

#include "publish/Refusal.h"

namespace {

constexpr std::size_t kLinesPerSignature = 4;

// The lines of `text` without their '\n' (and a '\r' before it); a last line needs no break.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Without a further '\n' find gives npos, and the minimum turns that into the rest of the
    // text. "a\nb" and "a\nb\n" both give two lines.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

}  // namespace

std::vector<TSignatureBlock> SignatureBlocks(const std::string& path, std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  // Zero is a multiple of four, so an empty file needs its own test.
  if (lines.empty() || lines.size() % kLinesPerSignature != 0)
    throw ERefusal(path + " holds " + std::to_string(lines.size()) +
                   " lines, but each minisign signature is four lines");
  std::vector<TSignatureBlock> blocks;
  for (std::size_t first = 0; first < lines.size(); first += kLinesPerSignature) {
    TSignatureBlock block;
    // Joining with '\n' also turns CRLF input into plain line breaks before it is parsed.
    for (std::size_t i = first; i < first + kLinesPerSignature; ++i)
      block.text += std::string(lines[i]) + "\n";
    const std::size_t number = first / kLinesPerSignature + 1;
    if (const minisign::TResult r = minisign::ParseSignature(block.text, block.signature); !r.Ok())
      throw ERefusal(path + ": signature " + std::to_string(number) +
                     " is not a minisign signature: " + r.reason);
    blocks.push_back(std::move(block));
  }
  return blocks;
}
