#pragma once
// Sets an application-wide cursor for the lifetime of the object and takes it
// back on every path out, exceptions included. The wait cursor during a
// transfer keeps a slow exchange from looking like a hang.
#include <QApplication>
#include <QCursor>

class OverrideCursor {
 public:
  explicit OverrideCursor(Qt::CursorShape shape) {
    QApplication::setOverrideCursor(QCursor(shape));
  }
  ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
  OverrideCursor(const OverrideCursor&) = delete;
  OverrideCursor& operator=(const OverrideCursor&) = delete;
};
