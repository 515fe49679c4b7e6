#pragma once
#include <QApplication>

// The application object. Qt lets no exception leave its event handlers, so
// a failure escaping a click handler is caught here, where Qt delivers the
// click, and nowhere deeper; it goes to the general error display.
class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};
