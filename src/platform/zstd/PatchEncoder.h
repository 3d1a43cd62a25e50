#pragma once
// Makes a patch as the updater applies it: one zstd frame of the new file, made with the
// installed file as its reference prefix and long-distance matching over a window that covers
// the larger of the two.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

// The largest file a patch is made for or applied to: zstd's largest window, 2^31 bytes.
inline constexpr std::int64_t kMaxPatchedFileSize = std::int64_t{1} << 31;
// What the users download counts more than the vendor's time, so small files get zstd's
// finest level. Its optimal parsers lose the long matches against a large reference, though:
// a rebuilt 64 MiB file at level 19 gave a patch of 14 % of it, at level 9 one of 1.1 %, and
// a 120 MiB one at level 18 a patch of 65 %, so larger files get level 9.
inline constexpr std::int64_t kFinestPatchUpTo = std::int64_t{16} << 20;
int PatchLevel(std::int64_t largest);

class TPatchEncoder {
 public:
  // Takes each piece of the frame as it is made; returns false to stop making it.
  using TSink = std::function<bool(std::string_view piece)>;

  // `reference` must stay as it is while the encoder lives; `targetSize` is the exact size of
  // the new file, written into the frame. Both must be at most kMaxPatchedFileSize. The level
  // is PatchLevel of the larger. Throws std::runtime_error with zstd's reason when it cannot
  // be set up.
  TPatchEncoder(std::string_view reference, std::int64_t targetSize);
  ~TPatchEncoder();
  TPatchEncoder(const TPatchEncoder&) = delete;
  TPatchEncoder& operator=(const TPatchEncoder&) = delete;

  // Feeds the next piece of the new file. Returns false once the sink asked to stop.
  bool Add(std::string_view piece, const TSink& out);
  // Ends the frame after the last piece. Returns false when the sink asked to stop.
  bool Finish(const TSink& out);

 private:
  struct TContextFree {
    void operator()(void* context) const;
  };
  bool Pump(std::string_view piece, bool last, const TSink& out);

  std::unique_ptr<void, TContextFree> context_;
  std::unique_ptr<char[]> buffer_;
};
