#pragma once
// The texts the program shows outside its window's controls: message texts, box captions,
// box buttons and the rate's unit. Written out here, not taken from the program, so that a
// changed text fails the tests.
#include <string>

namespace test_support {

inline constexpr char kNoList[] = "没有发现下载列表,升级失败";
inline constexpr char kNoNewVersion[] = "没有发现新版本";
inline constexpr char kSuccess[] = "升级成功";
inline constexpr char kBusy[] = "另一个升级正在进行中";
inline constexpr char kBadSignature[] = "下载列表签名无效,升级失败";
inline constexpr char kExpiredList[] = "下载列表已过期,升级失败";
// Follows the name of the file that failed.
inline constexpr char kGoOnQuestion[] = "升级失败,是否继续？";

// The question asked after the file `name` failed.
inline std::string Question(const std::string& name) {
  return name + kGoOnQuestion;
}

inline constexpr const char* kShownMessages[] = {
    kNoList, kNoNewVersion, kSuccess, kGoOnQuestion, "错误", "自动升级",    "升级",       "取消",
    "确定",  "是",          "否",     "KB/S",        kBusy,  kBadSignature, kExpiredList,
};

}  // namespace test_support
