#pragma once
#include <QMessageBox>

// A message box placed in the middle of its screen rather than over the
// active window; it knows its final size only when it is about to be shown.
class CentredMessageBox : public QMessageBox {
  Q_OBJECT
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override;
};
