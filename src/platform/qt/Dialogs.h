#pragma once
// The message boxes the updater shows.
// Every box goes through one replaceable function, so tests can answer them.
#include <functional>
#include <string>

class QWidget;

enum class TDialogKind {
  Message,  // caption = application name, no icon, one "确定" button
  YesNo,    // given caption, no icon, "是" (default) and "否"
  Error,    // caption = application name, stop icon, one "确定" button
};

enum class TDialogResult { Ok, Yes, No };

struct TDialogRequest {
  TDialogKind Kind = TDialogKind::Message;
  std::string Caption;
  std::string Text;
  QWidget* Owner = nullptr;
};

using TDialogFunction = std::function<TDialogResult(const TDialogRequest&)>;

// Replaces the function that shows boxes; an empty function restores the real dialogs.
void SetDialogFunction(TDialogFunction fn);

// A modal message owned by `owner`, with the application name
// (QCoreApplication::applicationName) as caption.
void ShowMessage(QWidget* owner, const std::string& text);
// A modal Yes/No question owned by `owner`; true for Yes.
bool AskYesNo(QWidget* owner, const std::string& text, const std::string& caption);
// The default display of an error that left a handler, owned by `owner`.
void ShowException(QWidget* owner, const std::string& text);
