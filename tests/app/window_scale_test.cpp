// The window's captions at the display's pixels per inch: ctest runs this
// program at 96, 120 and 144 (QT_FONT_DPI, which the offscreen platform turns
// into a device pixel ratio as a desktop's setting would).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QtGlobal>

#include "gui_fixture.h"
#include "hid_memory.h"

namespace {

// The pixels per inch this run is meant to have; 96 when not set.
int RequestedDpi() {
  const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
  return dpi > 0 ? dpi : 96;
}

// The eighteen controls, all on the one scrolled client.
QList<QWidget*> Controls(TForm1& form) {
  return form.BtnOpenDevice->parentWidget()->findChildren<QWidget*>(
      Qt::FindDirectChildrenOnly);
}

TEST_F(WindowTest, ScaledByTheDisplaysPixelsPerInch) {
  MemoryHid hid;
  Show(hid);
  // Without this the three runs would all be at 96 and prove nothing.
  EXPECT_DOUBLE_EQ(form().screen()->devicePixelRatio(), RequestedDpi() / 96.0);
  EXPECT_EQ(form().Label2->font().pointSize(), 8);
}

TEST_F(WindowTest, CaptionsInAFaceThatFitsTheDesignedWidths) {
  MemoryHid hid;
  Show(hid);
  // scripts/install-deps.sh installs fonts-liberation; DejaVu Sans Condensed
  // is the window's fallback elsewhere.
  EXPECT_EQ(QFontInfo(form().Label2->font()).family().toStdString(), "Liberation Sans");
  // The designed text height of the font.
  EXPECT_EQ(form().Label2->height(), 13);
}

TEST_F(WindowTest, NoTwoControlsOverlap) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  const QList<QWidget*> controls = Controls(f);
  ASSERT_EQ(controls.size(), 18);
  // The start captions, then the widest captions the actions write.
  const std::pair<const char*, const char*> captions[] = {
      {"---", "---"}, {"60000000", "ERROR"}, {"ERROR", "BAD"}};
  for (const auto& [frequency, check] : captions) {
    SCOPED_TRACE(std::string(frequency) + " / " + check);
    f.SetFrequencyCaption(frequency);
    f.SetCheckCaption(check);
    for (QLabel* label : {f.lbfreq, f.Label1, f.Label2, f.lbcheck}) label->adjustSize();
    for (qsizetype i = 0; i < controls.size(); ++i) {
      for (qsizetype j = i + 1; j < controls.size(); ++j) {
        const QRect a = controls[i]->geometry();
        const QRect b = controls[j]->geometry();
        EXPECT_FALSE(a.intersects(b))
            << controls[i]->objectName().toStdString() << " (" << a.x() << "," << a.y()
            << " " << a.width() << "x" << a.height() << ") overlaps "
            << controls[j]->objectName().toStdString() << " (" << b.x() << "," << b.y()
            << " " << b.width() << "x" << b.height() << ")";
      }
    }
  }
}

}  // namespace
