/*
 * Writes and reads the notes that tie a work file's bytes, by its stamp, to the SHA-256 the list
 * gives: one note for a whole copy, another for the hashing state of a cut-off one.
 */
#include "engine/DownloadNotes.h"

#include "core/FileError.h"
#include "trust/HashRecord.h"

void NoteDigest(TWorkFile& file, const TFileCheck& check) {
  // Goes even when no stamp can be had and no digest note follows.
  file.RemoveNote(kPartialNote);
  if (const auto stamp = file.Stamp())
    file.WriteNote(kDigestNote, DigestRecord(*stamp, check.sha256));
}

void NotePartial(TWorkFile& file, TBoundStream& bound, const TFileCheck& check,
                 const std::string& bootId) {
  try {
    file.Drain();
  } catch (const EFileError&) {
    return;  // the file's end is unknown: nothing to note
  }
  // Taken after the drain, so that it describes the file with its last blocks written.
  const auto stamp = file.Stamp();
  // With 5000 bytes in the file but 4096 hashed, a continued hash would skip 904 bytes.
  if (!stamp || stamp->size != file.End() || bound.Count() != static_cast<uint64_t>(file.End()))
    return;  // the hashing and the file disagree: the next run reads the bytes instead
  try {
    file.WriteNote(kPartialNote, PartialRecord(*stamp, check.sha256, bootId, bound.SavedState()));
  } catch (const std::exception&) {
    // the hashing failed: nothing to note
  }
}

bool ContinueNoted(const TWorkFile& file, TBoundStream& bound, const TFileCheck& check,
                   const std::string& bootId) {
  const auto stamp = file.Stamp();
  const auto note = file.ReadNote(kPartialNote);
  if (!stamp || !note || stamp->size != file.Resumed()) return false;
  const auto state = RecordedPartial(*note, *stamp, check.sha256, bootId);
  return state && bound.ContinueFrom(*state, static_cast<uint64_t>(file.Resumed()));
}

namespace {

std::optional<TSha256Digest> NotedTarget(const TWorkFile& file) {
  const auto note = file.ReadNote(kPartialNote);
  return note ? PartialTarget(*note) : std::nullopt;
}

}  // namespace

// Without a note this and NotedFor are both false, so DownloadEntry still resumes an unnoted copy.
bool NotedForAnother(const TWorkFile& file, const TFileCheck& check) {
  const auto target = NotedTarget(file);
  return target && *target != check.sha256;
}

bool NotedFor(const TWorkFile& file, const TFileCheck& check) {
  const auto target = NotedTarget(file);
  return target && *target == check.sha256;
}
