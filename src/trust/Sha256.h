#pragma once
// SHA-256 computed piece by piece: on OpenSSL (which uses the CPU's SHA instructions where
// there are some) on Linux, on the system's CNG on Windows. On Linux its state can be saved and
// taken up again, so that a download cut off in one run is hashed on in the next without
// reading its bytes again; on Windows CNG cannot export a state, so Restore finds none.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using TSha256Digest = std::array<std::uint8_t, 32>;

class TSha256 {
 public:
  TSha256();
  ~TSha256();
  TSha256(TSha256&&) noexcept;
  TSha256& operator=(TSha256&&) noexcept;

  void Update(const void* data, std::size_t size);
  // The digest of everything given so far; the hasher then starts over, empty.
  TSha256Digest Final();
  // Bytes given since the start.
  std::uint64_t Hashed() const;
  // Where the hashing stands, as text that Restore takes back.
  std::string SavedState() const;
  // A hasher that goes on from `state`; nullopt unless SavedState wrote it after exactly
  // `hashed` bytes.
  static std::optional<TSha256> Restore(std::string_view state, std::uint64_t hashed);

 private:
  struct TContext;
  std::unique_ptr<TContext> context_;
};

// 64 lower-case hex digits.
std::string ToHex(const TSha256Digest& digest);
