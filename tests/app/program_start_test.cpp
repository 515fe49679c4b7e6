// Program start as a whole, in a process of its own: RunProgram creates the
// one application object here, so this test cannot share gui_main.cpp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <string>

#include "form.h"
#include "hid_memory.h"
#include "run_program.h"

namespace {

struct Seen {
  bool ran = false;
  QString title;
  QPoint place;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QStringList arguments;
};
Seen seen;

// Runs once the event loop has started: records the window and closes it,
// which must end the program.
void LookThenClose() {
  QTimer::singleShot(0, [] {
    seen.ran = true;
    seen.title = Form1->windowTitle();
    seen.place = Form1->frameGeometry().topLeft();
    seen.direction = Form1->layoutDirection();
    seen.arguments = QCoreApplication::arguments();
    Form1->close();
  });
}
Q_COREAPP_STARTUP_FUNCTION(LookThenClose)

TEST(ProgramStartTest, CommandLineChangesNothingAndClosingEndsWithZero) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string words[] = {"usbi2c", "-qwindowtitle", "Changed", "-qwindowgeometry",
                         "300x200+10+10", "-reverse"};
  char* argv[std::size(words) + 1] = {};
  for (std::size_t i = 0; i < std::size(words); ++i) argv[i] = words[i].data();
  int argc = static_cast<int>(std::size(words));
  MemoryHid hid;

  EXPECT_EQ(RunProgram(argc, argv, hid), 0);

  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.title.toStdString(), "Example for USB I2C Converter QF - HID API - I2C");
  EXPECT_EQ(seen.place, QPoint(271, 163));
  EXPECT_EQ(seen.direction, Qt::LeftToRight);
  EXPECT_EQ(seen.arguments.size(), 1);
  EXPECT_EQ(Form1, nullptr);
}

}  // namespace
