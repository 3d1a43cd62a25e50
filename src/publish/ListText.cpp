/*
 * Writes the update list as INI text, [INFO] first and then the numbered keys of every file and
 * its patches. Values go in as they are, without quoting or checks, so callers must pass ones that
 * an INI reader gives back unchanged.
 */
#include "publish/ListText.h"

#include "core/ListDate.h"

namespace {

std::string PatchLines(const std::string& n, const std::vector<TListPatch>& patches) {
  std::string text;
  for (std::size_t k = 0; k < patches.size(); ++k) {
    const TListPatch& patch = patches[k];
    // Both numbers count from 1: the second patch of the third file has nk "3_2" and so the keys
    // PATCH3_2, PATCHFROM3_2 and so on.
    const std::string nk = n + "_" + std::to_string(k + 1);
    text += "PATCH" + nk + "=" + patch.url + "\n";
    text += "PATCHFROM" + nk + "=" + ToHex(patch.from) + "\n";
    text += "PATCHSIZE" + nk + "=" + std::to_string(patch.size) + "\n";
    text += "PATCHSHA256" + nk + "=" + ToHex(patch.sha256) + "\n";
  }
  return text;
}

}  // namespace

std::string ListText(const std::string& version, const std::string& product,
                     const TListDates& dates, const std::vector<TListEntry>& entries,
                     const TInfoLines& moreInfo) {
  std::string text = "[INFO]\nVERSION=" + version + "\n";
  if (!product.empty()) text += "PRODUCT=" + product + "\n";
  text += "PUBLISHED=" + FormatListDate(dates.published) + "\n";
  if (dates.expires) text += "EXPIRES=" + FormatListDate(*dates.expires) + "\n";
  for (const auto& [key, value] : moreInfo) text += key + "=" + value + "\n";
  text += "\n[UPDATEFILE]\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TListEntry& entry = entries[i];
    const std::string n = std::to_string(i + 1);
    text += "FILE" + n + "=" + entry.url + "\n";
    // Each file carries the version of the release, not one of its own.
    text += "VERSION" + n + "=" + version + "\n";
    text += "SIZE" + n + "=" + std::to_string(entry.size) + "\n";
    text += "SHA256" + n + "=" + ToHex(entry.sha256) + "\n";
    text += PatchLines(n, entry.patches);
  }
  return text;
}
