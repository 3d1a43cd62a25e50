// The window's form: where each control sits and what it says when the window opens.
#include "ui/win32/FormTable.h"

namespace {

// RECT holds edges, not sizes: the update button's At(328, 320, 97, 41) becomes right 425, bottom
// 361.
constexpr RECT At(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}
// Group boxes' children are placed in their box's coordinates.
constexpr POINT kBox3{160, 35};
// Clear of the box above, which starts at 35, is 153 high and so ends at 188.
constexpr POINT kBox4{160, 203};
// For pgbMinor, 8 and 128 inside kBox3 become 168 and 163 in the window, giving the rectangle 168,
// 163, 545, 179.
constexpr RECT In(POINT box, int left, int top, int width, int height) {
  return At(box.x + left, box.y + top, width, height);
}

}  // namespace

// Title and label widths are only starting values, since FitLabel replaces them with the measured
// text; their heights stay. The text of lbCurrentDownloadFileName is also what the main window
// hands to its run controller at the start.
const std::array<TFormControl, 18> kFormControls{{
    {Image1, TControlKind::Picture, At(8, 9, 137, 280), L""},
    {Label1, TControlKind::Title, At(160, 9, 139, 16), L"文档下载中......"},
    {GroupBox4, TControlKind::GroupBox, At(kBox4.x, kBox4.y, 393, 89), L"全部的文件"},
    {Label7, TControlKind::Label, In(kBox4, 8, 24, 78, 12), L"当前正在下载:"},
    {lbCurrentDownloadFileName, TControlKind::Label, In(kBox4, 96, 24, 18, 12), L"..."},
    {pgbMajor, TControlKind::ProgressBar, In(kBox4, 8, 57, 377, 16), L""},
    {GroupBox3, TControlKind::GroupBox, At(kBox3.x, kBox3.y, 393, 153), L"当前的文件"},
    {Label2, TControlKind::Label, In(kBox3, 8, 20, 66, 12), L"文档下载源:"},
    {lbFileAddress, TControlKind::Label, In(kBox3, 8, 41, 18, 12), L"..."},
    {Label4, TControlKind::Label, In(kBox3, 8, 63, 54, 12), L"文档大小:"},
    {lbFileSize, TControlKind::Label, In(kBox3, 72, 62, 6, 12), L"0"},
    {Label5, TControlKind::Label, In(kBox3, 8, 84, 54, 12), L"传输速率:"},
    {lbTransfersRate, TControlKind::Label, In(kBox3, 72, 84, 30, 12), L"0KB/S"},
    {Label6, TControlKind::Label, In(kBox3, 8, 106, 78, 12), L"估计剩余时间:"},
    {pgbMinor, TControlKind::ProgressBar, In(kBox3, 8, 128, 377, 16), L""},
    {Panel1, TControlKind::Rule, At(8, 310, 545, 3), L""},
    {btnUpdate, TControlKind::Button, At(328, 320, 97, 41), L"升级"},
    {btnClose, TControlKind::Button, At(448, 320, 97, 41), L"关闭"},
}};
