#pragma once
// The texts the program shows outside its window's controls: message texts, box captions,
// box buttons and the rate's unit. A file name may precede "升级失败,是否继续？".
namespace test_support {

inline constexpr const char* kShownMessages[] = {
    "没有发现下载列表,升级失败",
    "没有发现新版本",
    "升级成功",
    "升级失败,是否继续？",
    "错误",
    "自动升级",
    "升级",
    "取消",
    "确定",
    "是",
    "否",
    "KB/S",
    "另一个升级正在进行中",
    "下载列表签名无效,升级失败",
};

}  // namespace test_support
