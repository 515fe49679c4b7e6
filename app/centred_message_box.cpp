#include "centred_message_box.h"

#include <QScreen>

void CentredMessageBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);  // fixes the size
  QRect frame = frameGeometry();
  frame.moveCenter(screen()->availableGeometry().center());
  move(frame.topLeft());
}
