#pragma once
// Keeps a top-level window's outer size (frame and caption bar included) at
// a given size: Qt sizes the client area, and the frame is known only once
// the window manager has framed the window. Without a frame nothing changes.
#include <QObject>
#include <QSize>

class QWidget;

class OuterSizeKeeper : public QObject {
  Q_OBJECT
 public:
  // Watches window (and is owned by it) until the first adjustment.
  OuterSizeKeeper(QWidget* window, QSize outerSize);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QSize outerSize_;
};
