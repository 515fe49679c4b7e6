/*
 * Sizes the window at once, then filters its events until a frame is known and takes that frame
 * off the size, once.
 */
#include "outer_size_keeper.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

OuterSizeKeeper::OuterSizeKeeper(QWidget* window, QSize outerSize)
    : QObject(window), window_(window), outerSize_(outerSize) {
  window_->resize(outerSize_);
  window_->installEventFilter(this);
}

bool OuterSizeKeeper::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate: {
      const QWindow* handle = window_->windowHandle();
      if (handle == nullptr) break;
      const QMargins frame = handle->frameMargins();
      if (frame.isNull()) break;
      // Removed before resizing, because resize can send a Resize event straight back into this
      // filter.
      window_->removeEventFilter(this);
      // With a 30-pixel caption and 1-pixel borders elsewhere, 480 x 425 becomes 478 x 394.
      window_->resize(outerSize_.shrunkBy(frame));
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
