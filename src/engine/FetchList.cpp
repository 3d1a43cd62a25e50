// The list's steps in order: its check, its download, its signature, its product and its
// freshness.
#include "core/Channel.h"
#include "core/GlobalFunction.h"
#include "core/HideCredentials.h"
#include "engine/UpdateRun.h"

// Reads the run's trust and network settings, then checks, fetches, verifies and judges the
// list. False when the run has ended. After a cancel or a close request no message shows;
// after a close no step runs and no request goes out.
bool TUpdateRun::FetchList(const std::string& address) {
  channel_ = InstalledChannel(ini_, place_.configFile);
  trust_ = ReadUpdateTrust(ini_, place_.configFile, place_.dir);
  IdHTTP->CAFile = trust_.caFile;
  network_ = ReadNetworkSettings(ini_, place_.configFile);
  ApplyNetworkSettings(network_, unattended_, *IdHTTP);
  // Only a signed list is checked before use, so only it may come from elsewhere.
  IdHTTP->HandleRedirects = trust_.SignedList();
  Log.Line("run started, list " + HideCredentials(address) +
           (channel_ == kDefaultChannel ? "" : ", channel " + channel_));
  if (network_.proxy.kind != THttpProxy::TKind::Environment) Log.Line(DescribeProxy(network_));
  observer_.ListAddress(address);
  if (!CheckList(address)) {
    if (!Downloading)
      End(TRunOutcome::Cancelled);  // the user stopped it
    else
      End(TRunOutcome::Failed, "没有发现下载列表,升级失败");
    return false;
  }
  if (closeRequested_ || !DownloadList(address) || closeRequested_) {
    End(Downloading ? TRunOutcome::Failed : TRunOutcome::Cancelled);
    return false;
  }
  if (trust_.SignedList() && !ListSignatureValid(address)) {
    if (!Downloading)
      End(TRunOutcome::Cancelled);  // the user stopped it
    else
      End(TRunOutcome::Failed, "下载列表签名无效,升级失败");
    return false;
  }
  // Before its dates count: a list for another product must not raise this one's state.
  if (!ListForThisProduct() || (trust_.SignedList() && !ListFresh())) return false;
  // The window asks for the list as it always has; only the unattended modes ask if it changed.
  if (unattended_) RememberListValidators();
  return true;
}
