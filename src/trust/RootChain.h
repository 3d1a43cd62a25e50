#pragma once
// The chain of root versions: where version N lies beside the list, and the rule by which a
// version takes over from the one before it.
#include <cstdint>
#include <string>
#include <string_view>

#include "trust/Minisign.h"
#include "trust/RootDocument.h"

// root/N.ini in the directory of the list's address, without the list's query or fragment:
// http://h/a/list.ini?x=1 -> http://h/a/root/3.ini
std::string RootAddress(const std::string& listAddress, std::int64_t version);

// Checks `text` with its signature file `signatures` as the version after `current`: its
// VERSION is current's plus one, and it is signed by current's ROOTTHRESHOLD of current's
// ROOTKEYs and by its own ROOTTHRESHOLD of its own ROOTKEYs. On success `next` holds it.
minisign::TResult VerifyNextRoot(const TRootDocument& current, std::string_view text,
                                 std::string_view signatures, TRootDocument& next);

// Whether `root` has expired at `now` (seconds since 1970); version 0 never does.
bool RootExpired(const TRootDocument& root, std::int64_t now);
