#pragma once
// The window's controls as laid out at 96 DPI: kind, place in the window's client area,
// initial text. Places inside a group box are already added to the box's.
#include <windows.h>

#include <array>

enum class TControlKind { Picture, Title, Label, GroupBox, ProgressBar, Rule, Button };

// Control identifiers, which are also the child windows' ids.
enum TControlId : int {
  Image1 = 1000,
  Label1,
  GroupBox3,
  Label2,
  lbFileAddress,
  Label4,
  lbFileSize,
  Label5,
  lbTransfersRate,
  Label6,
  pgbMinor,
  GroupBox4,
  Label7,
  lbCurrentDownloadFileName,
  pgbMajor,
  Panel1,
  btnUpdate,
  btnClose,
};

struct TFormControl {
  TControlId Id;
  TControlKind Kind;
  RECT Place;  // left, top, right, bottom; a label's width follows its text
  const wchar_t* Text;
};

// In the order of creation, which is also the order of the keyboard focus among those that
// take it.
extern const std::array<TFormControl, 18> kFormControls;

// The client area at 96 DPI.
constexpr SIZE kClientSize{566, 369};
// The texts' character heights at 96 DPI.
constexpr int kTextHeight = 12;
constexpr int kTitleHeight = 16;
