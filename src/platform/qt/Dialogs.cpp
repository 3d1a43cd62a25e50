/*
 * Shows the updater's message boxes. The three public calls each build a request and give it to
 * Show, which passes it to the replacement function when one is set and to a real QMessageBox
 * otherwise. The real box blocks its caller until it is answered and, like other Qt widgets,
 * belongs to the GUI thread.
 */
#include "platform/qt/Dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "platform/qt/Text.h"

namespace {

std::string ApplicationName() {
  return QCoreApplication::applicationName().toLocal8Bit().toStdString();
}

// Returned by reference so that SetDialogFunction can assign to the one shared function; it is
// made empty at first use.
TDialogFunction& DialogFunction() {
  static TDialogFunction fn;
  return fn;
}

TDialogResult ShowReal(const TDialogRequest& r) {
  QMessageBox box(r.Owner);
  box.setWindowTitle(ToQString(r.Caption));
  box.setText(ToQString(r.Text));
  box.setIcon(r.Kind == TDialogKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
  if (r.Kind == TDialogKind::YesNo) {
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    // Anything but a click on the yes button counts as No, closing the box included.
    return box.clickedButton() == yes ? TDialogResult::Yes : TDialogResult::No;
  }
  box.setDefaultButton(box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole));
  box.exec();
  return TDialogResult::Ok;
}

TDialogResult Show(const TDialogRequest& r) {
  const TDialogFunction& fn = DialogFunction();
  return fn ? fn(r) : ShowReal(r);
}

}  // namespace

void SetDialogFunction(TDialogFunction fn) {
  DialogFunction() = std::move(fn);
}

void ShowMessage(QWidget* owner, const std::string& text) {
  Show({TDialogKind::Message, ApplicationName(), text, owner});
}

bool AskYesNo(QWidget* owner, const std::string& text, const std::string& caption) {
  // An Ok from a replacement function is read as no.
  return Show({TDialogKind::YesNo, caption, text, owner}) == TDialogResult::Yes;
}

void ShowException(QWidget* owner, const std::string& text) {
  Show({TDialogKind::Error, ApplicationName(), text, owner});
}
