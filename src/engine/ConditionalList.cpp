// The unattended modes' list GET, made conditional on the saved copy's validators, and the
// record of those validators once a list is taken.
#include "core/CappedStream.h"
#include "core/FileError.h"
#include "core/HideCredentials.h"
#include "engine/ListValidators.h"
#include "engine/UpdateRun.h"

namespace {

// The request's validators last only for the one GET.
class TValidatorsScope {
 public:
  TValidatorsScope(THttpRequestSettings& request, const TListValidators& v) : request_(request) {
    request_.IfNoneMatch = v.etag;
    request_.IfModifiedSince = v.lastModified;
  }
  ~TValidatorsScope() {
    request_.IfNoneMatch.clear();
    request_.IfModifiedSince.clear();
  }
  TValidatorsScope(const TValidatorsScope&) = delete;
  TValidatorsScope& operator=(const TValidatorsScope&) = delete;

 private:
  THttpRequestSettings& request_;
};

}  // namespace

bool TUpdateRun::GetListUnlessUnchanged(const std::string& address, TStream& to,
                                        const TSavedListCopy& saved) {
  try {
    const TValidatorsScope scope(IdHTTP->Request, saved.validators);
    IdHTTP->Get(address, to);
    return true;  // changed: the new list is in `to`
  } catch (const EHttpError&) {
    if (IdHTTP->Response.ResponseCode != 304 || !Downloading) throw;
  }
  // Only the copy the validators describe is the list the server still has; one changed on
  // disk since, or of another length than the HEAD announced, is fetched again whole.
  const bool sameLength =
      listLength_ < 0 || static_cast<std::size_t>(listLength_) == saved.bytes.size();
  if (!saved.Intact() || !sameLength) {
    Log.Line("GET " + HideCredentials(address) + ": " + IdHTTP->Response.ResponseText +
             ", but the saved copy is not the one it describes; fetching the list again");
    return false;
  }
  to.Write(saved.bytes.data(), saved.bytes.size());
  listUnchanged_ = true;
  return true;
}

void TUpdateRun::RememberListValidators() {
  if (listUnchanged_) return;  // the record already describes this copy
  try {
    // A server without validators leaves none to keep, and an old record would only cost the
    // next check a 304 it cannot use.
    if (listETag_.empty() && listLastModified_.empty())
      return KeepListValidators(platform_.files, place_.dir, ListFile, {}, {}, {});
    const std::optional<std::string> bytes = platform_.files.ReadSmallFile(ListFile, kMaxListSize);
    if (bytes)
      KeepListValidators(platform_.files, place_.dir, ListFile, listETag_, listLastModified_,
                         *bytes);
  } catch (const EFileError& e) {
    Log.Line(e.what());  // the next check fetches the list whole; this run goes on
  }
}
