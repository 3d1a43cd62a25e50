/*
 * Turns --notes into three [INFO] lines. ReadNotes checks the file and returns its text, from
 * which the size and the digest are both taken, so that they describe the same bytes; NotesUrl
 * supplies the address.
 */
#include "publish/NotesInfo.h"

#include <filesystem>
#include <system_error>

#include "core/NotesText.h"
#include "core/Utf8Path.h"
#include "publish/Output.h"
#include "publish/Refusal.h"
#include "publish/UrlName.h"
#include "publish/Utf8Names.h"
#include "trust/Sha256.h"

namespace fs = std::filesystem;

namespace {

// The notes' text, refused as the updater would refuse it.
std::string ReadNotes(const std::string& path, const std::string& dir) {
  std::error_code error;
  const fs::path file = Utf8Path(path);
  if (!fs::is_regular_file(file, error))
    throw ERefusal("--notes " + path + ": no regular file of that name");
  // In the release it would be installed with it, as one of its files.
  if (fs::equivalent(fs::absolute(file).parent_path(), Utf8Path(dir), error))
    throw ERefusal("--notes " + path + " lies in the release directory " + dir +
                   "; keep the notes beside it");
  // Refuses a huge file before it is read into memory. On an error file_size returns the largest
  // value of its type, which is refused here as well.
  if (fs::file_size(file, error) > kMaxNotesSize)
    throw ERefusal("--notes " + path + " is larger than the " + std::to_string(kMaxNotesSize) +
                   " bytes the updater takes");
  std::string text = ReadWholeFile(path);
  // Checked again on what was read, since the file may have grown after the first look.
  if (text.size() > kMaxNotesSize)
    throw ERefusal("--notes " + path + " is larger than the " + std::to_string(kMaxNotesSize) +
                   " bytes the updater takes");
  if (const std::string fault = NotesTextFault(text); !fault.empty())
    throw ERefusal("--notes " + path + ": " + fault);
  return text;
}

std::string NotesUrl(const TOptions& options) {
  // A given URL is used as it is, so the file's own name need not suit a URL then.
  if (options.notesUrl) return *options.notesUrl;
  const std::string name = Utf8String(Utf8Path(*options.notes).filename());
  if (const std::string problem = UrlNameProblem(name); !problem.empty())
    throw ERefusal("--notes " + *options.notes + ": " + problem + "; give --notes-url");
  return options.baseUrl + name;
}

}  // namespace

TInfoLines NotesInfo(const TOptions& options) {
  if (!options.notes) return {};
  const std::string text = ReadNotes(*options.notes, options.dir);
  TSha256 hash;
  hash.Update(text.data(), text.size());
  return {{"NOTES", NotesUrl(options)},
          {"NOTESSIZE", std::to_string(text.size())},
          {"NOTESSHA256", ToHex(hash.Final())}};
}
