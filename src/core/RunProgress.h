#pragma once
// The progress of one update run as the window shows it: the current transfer on the minor
// bar, the whole run on the major bar. Plain arithmetic; TfrmMain::ShowProgress puts it on
// screen.
#include <cstdint>

// What a progress bar shows: its range 0..Maximum (0..0 is drawn empty) and its position.
struct TBarState {
  int Maximum = 0;
  int Position = 0;
  bool operator==(const TBarState&) const = default;
};

// The bars keep what they show after a transfer, and after a run, until the next transfer
// begins: only BeginTransfer and ContinueFrom start showing a new one.
class TRunProgress {
 public:
  TRunProgress() = default;
  // The ranges the bars start with, as a fresh window shows them.
  TRunProgress(int64_t minorRange, int64_t majorRange)
      : minorTotal_(minorRange), majorTotal_(majorRange) {}

  // The update list starts coming down: the major bar follows the list's bytes alone, in the
  // range it has.
  void StartList();
  // The files start coming down: the major bar covers the sum of their announced sizes.
  void StartFiles();

  // Sizes: the sum of the entries' announced sizes. -1 ("none announced") and 0 add nothing.
  void ClearSizes() { totalSize_ = 0; }
  void AddSize(int64_t size);
  int64_t TotalSize() const { return totalSize_; }

  // A patch of `listedSize` bytes starts coming down in place of a file. Until it is known to
  // give the file, the major bar stops one step short of its end: the whole file may follow.
  void StartPatch(int64_t listedSize);
  // The patch gave the file: the major bar may reach its end.
  void PatchApplied();
  // The patch was of no use and the whole file, `wholeSize` bytes, comes down instead. What
  // came of the patch moved, so it stays in both the bytes done and the total; the rest of its
  // listed size leaves the total. The major bar keeps its place and covers the new total.
  void PatchFailed(int64_t wholeSize);

  // The next transfer continues a file that already holds `onDisk` bytes: they count as done
  // on both bars, but not as received. 0 for a transfer of a whole file.
  void ContinueFrom(int64_t onDisk);
  // A body transfer begins; `length` is its announced length, 0 when unknown.
  void BeginTransfer(int64_t length);
  // The current transfer has received `count` bytes in all. Ignored between transfers.
  void Work(int64_t count);
  // The current transfer has ended with `kept` bytes in its file, earlier ones included: the
  // next one counts on from there.
  void EndTransfer(int64_t kept);
  // A transfer has begun and not ended: its progress events count.
  bool Transferring() const { return transferring_; }

  // Bytes of the current file so far, earlier ones included.
  int64_t TransferCount() const { return earlier_ + received_; }
  // Bytes the current transfer has received: what the rate is made of.
  int64_t Received() const { return received_; }
  // Bytes behind the major bar.
  int64_t Progress() const { return progress_; }
  TBarState Minor() const;
  // Through the files, never moves back while its range stays; through the list, follows
  // each transfer from its start.
  TBarState Major() const;

 private:
  void Count(int64_t count);
  void SetMajorTotal(int64_t total);
  // Where `done` bytes put the major bar: short of its end while a patch is undecided.
  int Reach(int64_t done) const;
  // Drops the figures of an ended transfer, which stayed on show until now.
  void StartNext();

  int64_t totalSize_ = 0;
  int64_t earlier_ = 0;     // bytes the current file held before this transfer
  int64_t received_ = 0;    // bytes of the current transfer
  int64_t minorTotal_ = 0;  // announced length of the current transfer, 0 when unknown
  int64_t majorTotal_ = 0;  // the total behind the major bar's range
  int64_t base_ = 0;        // bytes of the transfers already ended in this phase
  int64_t progress_ = 0;    // base_ + the current transfer
  int majorTop_ = 0;        // the highest position the major bar has reached in its range
  bool filePhase_ = false;  // the files, not the list, are coming down
  bool transferring_ = false;
  bool ended_ = false;  // the last transfer has ended; its figures are still on show

  // A patch whose bytes count, while whether they give the file is still open.
  bool patchPending_ = false;
  int64_t patchListed_ = 0;  // its listed size, which the total holds
  int64_t patchFrom_ = 0;    // base_ as it began
};
