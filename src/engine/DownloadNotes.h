#pragma once
// The notes a download leaves with its file: the digest of a whole copy, so that the next
// run's check need not read it, and where the hashing of a cut-off copy stands, so that the
// next run continues it without reading its bytes again.
#include <string>

#include "engine/RunFiles.h"
#include "trust/BoundStream.h"
#include "trust/FileCheck.h"

// A whole download's digest goes with the file. The flush pass makes it durable with the bytes.
void NoteDigest(TWorkFile& file, const TFileCheck& check);
// A cut-off download's hashing state goes with the file, valid until the boot `bootId` ends.
void NotePartial(TWorkFile& file, TBoundStream& bound, const TFileCheck& check,
                 const std::string& bootId);
// Takes a cut-off download's bytes as hashed, when its note says how; false otherwise.
bool ContinueNoted(const TWorkFile& file, TBoundStream& bound, const TFileCheck& check,
                   const std::string& bootId);
// A cut-off download whose note says it was of another listed file (an older release's) is
// no beginning of this one.
bool NotedForAnother(const TWorkFile& file, const TFileCheck& check);
// A cut-off download whose note says it is of this listed file.
bool NotedFor(const TWorkFile& file, const TFileCheck& check);
