#include "centred_message_box.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>

void CentredMessageBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);  // fixes the size
  Centre();
}

bool CentredMessageBox::event(QEvent* event) {
  const bool result = QMessageBox::event(event);
  // Centred before the frame was known, the box sits half a caption bar too
  // high: centre it once more, with its frame, as soon as the frame is there.
  const QEvent::Type type = event->type();
  if (!framed_ && (type == QEvent::Move || type == QEvent::Resize ||
                   type == QEvent::WindowActivate)) {
    const QWindow* handle = windowHandle();
    if (handle != nullptr && !handle->frameMargins().isNull()) {
      framed_ = true;
      Centre();
    }
  }
  return result;
}

void CentredMessageBox::Centre() {
  QRect frame = frameGeometry();
  frame.moveCenter(screen()->availableGeometry().center());
  move(frame.topLeft());
}
