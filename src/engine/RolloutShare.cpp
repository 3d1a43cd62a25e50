/*
 * Gives an installation its rollout share: a readable kept value wins, otherwise one is drawn by
 * rejection sampling and written to the state.
 */
#include "engine/RolloutShare.h"

#include <limits>
#include <optional>
#include <random>

#include "core/FileError.h"
#include "core/Rollout.h"
#include "engine/EventPump.h"
#include "engine/UpdateState.h"

namespace {

constexpr char kShareKey[] = "SHARE";

class TDeviceRandom final : public TRandomSource {
 public:
  uint64_t Draw() override {
    // Two draws fill the high and low 32 bits.
    return (static_cast<uint64_t>(device_()) << 32) ^ static_cast<uint64_t>(device_());
  }

 private:
  std::random_device device_;
};

}  // namespace

std::uint32_t DrawShare(TRandomSource& random) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The largest multiple of the scale that 64 bits hold: below it every share is as likely.
  constexpr std::uint64_t kLimit = kMax - kMax % kShareScale;
  for (;;) {
    const std::uint64_t bits = random.Draw();
    // The remainder alone would favour low shares; with a toy range of 0 to 9 and a scale of 4, 8
    // and 9 are drawn again.
    if (bits < kLimit) return static_cast<std::uint32_t>(bits % kShareScale);
  }
}

TShare InstallationShare(TRunFiles& files, const std::string& appPath, TRandomSource* random) {
  // Kept text that does not parse counts as none, and the new share is written under the same key.
  if (const std::optional<std::string> kept = ReadStateValue(files, appPath, kShareKey))
    if (const std::optional<std::uint32_t> share = ParseShare(*kept)) return {*share, {}};
  // Declared out here because `random` may point into it until the draw is done.
  std::optional<TDeviceRandom> device;
  if (!random) random = &device.emplace();
  TShare share{DrawShare(*random), {}};
  try {
    WriteStateValue(files, appPath, kShareKey, FormatShare(share.value));
  } catch (const EFileError& e) {
    share.error = e.what();
  }
  return share;
}
