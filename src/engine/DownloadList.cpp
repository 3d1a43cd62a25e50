// The update list: its download, its signature, its product and its freshness.
#include "core/CappedStream.h"
#include "core/ClockSkew.h"
#include "core/GlobalFunction.h"
#include "core/HideCredentials.h"
#include "core/HttpDate.h"
#include "core/IniFile.h"
#include "core/InstallationSettings.h"
#include "core/WholeDownload.h"
#include "engine/ListValidators.h"
#include "engine/SavedList.h"
#include "engine/UpdateRun.h"
#include "engine/UpdateState.h"
#include "trust/ListChannel.h"
#include "trust/ListProduct.h"
#include "trust/ListSignature.h"

bool TUpdateRun::DownloadList(const std::string& address) {
  if (address.empty()) return false;
  ListFile = SavedListFile(address, place_, platform_.files);
  if (const std::string why = SavedListRefusal(ListFile, place_, platform_.files); !why.empty()) {
    lastError_ = "GET " + address + ": " + why;
    Log.Line(lastError_);
    ListFile.clear();  // no list of this run is kept anywhere
    return false;
  }
  // Read before the copy gives way to the new one: an unattended check may take it again.
  const std::optional<TSavedListCopy> saved =
      unattended_ ? ReadSavedListCopy(platform_.files, place_.dir, ListFile, kMaxListSize)
                  : std::nullopt;
  listUnchanged_ = false;
  // A failure here leaves the run and is shown with path and reason.
  const std::unique_ptr<TWorkFile> file = platform_.files.Create(ListFile);
  progress_.StartList();
  bool ok = true;
  try {
    TCappedStream capped(*file, kMaxListSize);  // a list without end never fills the disk
    if (!saved || !GetListUnlessUnchanged(address, capped, *saved)) IdHTTP->Get(address, capped);
    file->Drain();                      // the list is read from disk next
    listETag_ = IdHTTP->Response.ETag;  // the signature's request comes next
    // A Last-Modified in the second of the answer is no validator: a list replaced within that
    // second would keep it, and a check would take the saved copy for the new list.
    listLastModified_ =
        LastModifiedTellsCopiesApart(IdHTTP->Response.LastModified, IdHTTP->Response.Date)
            ? IdHTTP->Response.LastModified
            : std::string();
    Log.Line("GET " + address + ": " + IdHTTP->Response.ResponseText + ", " +
             std::to_string(file->Written()) + " bytes" +
             (listUnchanged_ ? " of the saved copy" : ""));
    // A list cut short reads as a release without its last entries. After a cancel the check
    // goes on with what arrived; the run stops at the first file. A list without content
    // arrived whole, empty: it names no newer version.
    const std::string cut =
        CarriesNoBody(IdHTTP->Response.ResponseCode)
            ? std::string()
            : ListCutShort(file->Written(), listUnchanged_ ? -1 : IdHTTP->Response.ContentLength);
    if (!cut.empty() && Downloading)
      throw EHttpError(HideCredentials("GET " + address + ": " + cut));
  } catch (const std::exception& e) {
    lastError_ = e.what();
    Log.Line(lastError_);
    ok = false;
  }
  progress_.EndTransfer(file->Written());
  ShowProgress(true);
  if (ok)
    Log.Line("versions: local " + GetVersion(place_.configFile) + ", list " + GetVersion(ListFile));
  return ok;
}

// Why a list of `got` bytes is not whole, or empty when it is: it must have the length its
// response announced and, when the HEAD announced one, that length too.
std::string TUpdateRun::ListCutShort(int64_t got, int64_t announced) const {
  for (const int64_t length : {announced, listLength_})
    if (length >= 0 && got != length)
      return "the list ended after " + std::to_string(got) + " of " + std::to_string(length) +
             " bytes";
  return {};
}

bool TUpdateRun::ListSignatureValid(const std::string& address) {
  std::vector<minisign::TPublicKey> keys;
  const minisign::TResult parsed = ParsePublicKeys(trust_.publicKey, keys);
  std::string why = parsed.Ok() ? "" : parsed.reason;
  listSigners_.clear();
  if (parsed.Ok()) {
    TMemoryStream signature(kMaxSignatureSize);
    const std::string at = SignatureAddress(address);
    try {
      IdHTTP->Get(at, signature);
    } catch (const std::exception& e) {
      why = std::string("no signature: ") + e.what();
    }
    progress_.EndTransfer(static_cast<int64_t>(signature.Text().size()));
    // The roots come next whatever the signature's answer, so that every signed run asks in
    // the same order. After a cancel the signature may have arrived only in part.
    TRootDocument root;
    const std::string rootWhy = Downloading ? UpdateRoot(address, keys, root) : "";
    if (why.empty() && rootWhy.empty() && Downloading) {
      std::vector<minisign::TKeyId> signers;
      why = VerifyListFile(platform_.files.ReadText(ListFile, kMaxListSize), root.keys,
                           signature.Text(), root.threshold, &signers)
                .reason;
      // PUBLICKEY alone keeps today's one-line state; from a root on, the state says whose it is.
      if (root.version > 0)
        for (const auto& id : signers) listSigners_.push_back(minisign::KeyIdText(id));
    }
    if (!why.empty() && why.find(at) == std::string::npos) why += " (" + at + ")";
    if (!rootWhy.empty()) why = rootWhy;
  }
  const bool valid = Downloading && why.empty();
  if (!why.empty()) {
    lastError_ = HideCredentials(why, UrlSecrets(address));
    Log.Line(lastError_);
  }
  // The later steps read the list again by its path; the directory lock keeps other runs
  // from rewriting it meanwhile.
  if (!valid) platform_.files.Delete(ListFile);
  return valid;
}

bool TUpdateRun::ListForThisProduct() {
  std::string why = ProductMismatch(
      trust_.product, ReadIniString(ini_, ListFile, "INFO", "PRODUCT"), trust_.SignedList());
  if (why.empty())
    why = ChannelMismatch(channel_, ReadIniString(ini_, ListFile, "INFO", "CHANNEL"),
                          trust_.SignedList());
  if (why.empty()) return true;
  lastError_ = why;
  Log.Line(why);
  platform_.files.Delete(ListFile);  // never read again, as an unverified one is not
  // Signed, it is refused as a bad signature is: the key vouches for it, but not for this
  // product. Unsigned, no signature was checked, and the run ends as a failed download does.
  if (!Downloading)
    End(TRunOutcome::Cancelled);
  else if (trust_.SignedList())
    End(TRunOutcome::Failed, "下载列表签名无效,升级失败");
  else
    End(TRunOutcome::Failed);
  return false;
}

// A verified list must also be fresh: not expired, and not older than one taken before. False
// when the run has ended.
bool TUpdateRun::ListFresh() {
  const std::int64_t skew =
      ClockSkewSeconds(ReadSetting(ini_, place_.configFile, "CLOCKSKEWHOURS"));
  const TListFreshnessCheck fresh = CheckSavedListFreshness(
      ini_, platform_.files, ListFile, place_.dir, channel_, skew, listSigners_);
  if (!fresh.stateError.empty()) Log.Line(fresh.stateError);  // the run still goes on
  const TFreshness verdict = fresh.verdict.freshness;
  if (verdict == TFreshness::Fresh) return true;
  lastError_ = fresh.verdict.reason;
  platform_.files.Delete(
      ListFile);  // a stale list is never read again, as an unverified one is not
  End(TRunOutcome::Failed,
      verdict == TFreshness::Malformed ? "下载列表签名无效,升级失败" : "下载列表已过期,升级失败");
  return false;
}
