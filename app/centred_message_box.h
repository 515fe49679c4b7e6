#pragma once
#include <QMessageBox>

// A message box placed in the middle of its screen rather than over the
// active window; it knows its final size only when it is about to be shown,
// and its frame only once the window manager has framed it.
class CentredMessageBox : public QMessageBox {
  Q_OBJECT
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Centre();
  bool framed_ = false;
};
