#include "centred_message_box.h"

#include <QScreen>

void CentredMessageBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);  // fixes the size
  const QRect area = screen()->availableGeometry();
  move(area.center() - rect().center());
}
