// The notes of an available release, fetched with the run's client and its rules (proxy, CA,
// stall limit, redirects only for a signed list) and checked before anyone sees them.
#include "core/HideCredentials.h"
#include "core/IniFile.h"
#include "core/MemoryStream.h"
#include "engine/ReleaseNotes.h"
#include "engine/UpdateRun.h"
#include "trust/FileCheck.h"

namespace {

// The notes' binding as the list gives it: NOTESSIZE and NOTESSHA256, each optional, but each
// checked when given; a value that is given and malformed is a fault of the list.
struct TNotesBinding {
  std::optional<std::int64_t> size;
  std::optional<TSha256Digest> sha256;
  std::string fault;
};

TNotesBinding ReadBinding(const std::string& sizeText, const std::string& shaText) {
  TNotesBinding b;
  if (!sizeText.empty() && !(b.size = ParseFileSize(sizeText)))
    b.fault = "NOTESSIZE \"" + sizeText + "\" is not a size";
  if (!shaText.empty() && !(b.sha256 = ParseSha256(shaText)))
    b.fault = "NOTESSHA256 \"" + shaText + "\" is not a SHA-256";
  if (b.fault.empty() && b.size && *b.size > static_cast<std::int64_t>(kMaxNotesSize))
    b.fault = "NOTESSIZE " + sizeText + " is more than the " + std::to_string(kMaxNotesSize) +
              " bytes notes may have";
  return b;
}

// Why the body `text` is not the notes the list binds, or empty when it is.
std::string BindingFault(const TNotesBinding& b, const std::string& text) {
  if (b.size && static_cast<std::int64_t>(text.size()) != *b.size)
    return "the notes have " + std::to_string(text.size()) + " bytes, NOTESSIZE says " +
           std::to_string(*b.size);
  if (b.sha256) {
    TSha256 hash;
    hash.Update(text.data(), text.size());
    if (hash.Final() != *b.sha256) return "the notes do not match NOTESSHA256";
  }
  return {};
}

}  // namespace

TReleaseNotes TUpdateRun::FetchReleaseNotes() {
  TReleaseNotes notes;
  const std::string url = ReadIniString(ini_, ListFile, "INFO", "NOTES");
  notes.listed = !url.empty();
  if (!notes.listed) return notes;
  const TNotesBinding binding = ReadBinding(ReadIniString(ini_, ListFile, "INFO", "NOTESSIZE"),
                                            ReadIniString(ini_, ListFile, "INFO", "NOTESSHA256"));
  notes.error = binding.fault;
  if (notes.error.empty()) {
    TMemoryStream body(kMaxNotesSize);  // a body without end is cut at the notes' limit
    try {
      IdHTTP->Get(url, body);
      notes.error = BindingFault(binding, body.Text());
      if (notes.error.empty()) notes.error = NotesTextFault(body.Text());
      if (notes.error.empty()) notes.text = body.Text();
    } catch (const std::exception& e) {
      notes.error = e.what();  // names the request already
    }
    progress_.EndTransfer(static_cast<int64_t>(body.Text().size()));
  }
  if (!notes.error.empty()) {
    if (notes.error.find(url) == std::string::npos) notes.error += " (" + url + ")";
    notes.error = HideCredentials(notes.error, UrlSecrets(url));
    Log.Line("notes: " + notes.error);
  }
  return notes;
}
