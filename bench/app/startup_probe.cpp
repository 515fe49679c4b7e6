// One start-up measured by bench_startup: "window" starts as usbi2c-demo does
// (the main window on the simulated bridge), "bare" shows an empty Qt Widgets
// window of the same size, "button" the same with one push button, the
// cheapest window that draws text. Once the window has been exposed and painted for the first time it
// prints the monotonic clock in nanoseconds and its peak memory in kilobytes,
// and ends.
#include <sys/resource.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "form.h"
#include "program_icon.h"
#include "sim_hid.h"

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Reports once the first expose of the watched window, and the paint that
// Qt does for it, have finished.
class FirstExpose : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%lld %ld\n", MonotonicNs(), usage.ru_maxrss);
        std::fflush(stdout);
        QApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "window";
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::unique_ptr<SimulatedHid> hid;
  std::unique_ptr<QWidget> window;
  if (mode == "bare" || mode == "button") {
    window = std::make_unique<QWidget>();
    window->resize(480, 425);
    if (mode == "button") (new QPushButton(QStringLiteral("OpenDevice"), window.get()))->move(16, 8);
  } else {
    QApplication::setWindowIcon(ProgramIcon());
    hid = std::make_unique<SimulatedHid>(/*busTiming=*/true);
    window = std::make_unique<TForm1>(*hid);
  }
  FirstExpose firstExpose;
  window->winId();  // makes the native window, to watch it from the start
  window->windowHandle()->installEventFilter(&firstExpose);
  window->show();
  return QApplication::exec();
}
