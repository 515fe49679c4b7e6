// The layout table that both windows are built from, against the design's
// control table; and the scaling by the display's pixels per inch.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "designed_layout.h"
#include "form_layout.h"

namespace {

// The handlers' names in the order of ClickHandler, as the window declares them.
const char* const HandlerNames[] = {
    "BtnOpenDeviceClick", "BtnGetSCLClick", "BtnSetSCLClick",
    "BtnchkslvClick",     "BtnWriteClick",  "BtnReadClick",
    "BtnScanClick",       "BtnCloseDeviceClick", "BtnClearClick",
};
// HandlerName indexes the array without a check of its own, so its length has to match. The
// assertion cannot see the order; that has to be kept in step with ClickHandler by hand.
static_assert(std::size(HandlerNames) == ClickHandlerCount);

std::string HandlerName(ClickHandler handler) {
  // None has no entry in the array and must be handled before the enumerator is used as an index.
  // The designed table also writes "" for it.
  if (handler == ClickHandler::None) return "";
  return HandlerNames[static_cast<std::size_t>(handler)];
}

DesignedKind KindOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton: return DesignedKind::PushButton;
    case ControlKind::EditBox: return DesignedKind::EditBox;
    case ControlKind::Label: return DesignedKind::Label;
    case ControlKind::LogBox: return DesignedKind::LogBox;
  }
  // Reached only for a value outside the four enumerators.
  return DesignedKind::LogBox;
}

TEST(FormLayoutTest, RowsMatchTheDesignedControlsInDeclarationOrder) {
  // Has to stop the test on a mismatch, because the loop reads both tables with the same index.
  ASSERT_EQ(FormLayout.size(), std::size(DesignedControls));
  std::set<ClickHandler> handlers;
  for (std::size_t i = 0; i < FormLayout.size(); ++i) {
    const ControlLayout& row = FormLayout[i];
    const DesignedControl& designed = DesignedControls[i];
    SCOPED_TRACE(designed.name);
    EXPECT_STREQ(row.name, designed.name);
    EXPECT_EQ(KindOf(row.kind), designed.kind);
    EXPECT_EQ(row.left, designed.left);
    EXPECT_EQ(row.top, designed.top);
    EXPECT_EQ(row.width, designed.width);
    EXPECT_EQ(row.height, designed.height);
    EXPECT_STREQ(row.text, designed.text);
    EXPECT_EQ(row.tab, designed.tab);
    EXPECT_EQ(HandlerName(row.handler), designed.handler);
    EXPECT_EQ(row.handler != ClickHandler::None, row.kind == ControlKind::PushButton)
        << "every push button and nothing else has a click handler";
    if (row.handler != ClickHandler::None) {
      EXPECT_TRUE(handlers.insert(row.handler).second) << "one button per handler";
    }
  }
  // None never enters the set and duplicates fail above, so this size means that every handler has
  // its button.
  EXPECT_EQ(handlers.size(), ClickHandlerCount);
}

TEST(FormLayoutTest, TabOrderWalksTheTabColumn) {
  std::vector<std::string> walked;
  for (std::size_t row : TabOrder()) walked.push_back(FormLayout[row].name);
  // Each name is placed at the position its tab value gives, whatever its row. A position no
  // control claims stays empty and fails the comparison, and a value past the end makes at()
  // throw.
  std::vector<std::string> expected(DesignedTabStops);
  for (const DesignedControl& designed : DesignedControls)
    if (designed.tab >= 0) expected.at(static_cast<std::size_t>(designed.tab)) = designed.name;
  EXPECT_EQ(walked, expected);
}

TEST(FormLayoutTest, ScalingByPixelsPerInchThenByTextHeight) {
  // At the design scale nothing moves, whatever the font measures.
  EXPECT_EQ(FontHeightFor(96), 11);
  // A text height of 14 instead of 13 would enlarge every size at any other resolution; at 96 it
  // is ignored.
  const LayoutScale design = LayoutScaleFor(96, 14);
  EXPECT_EQ(design(361), 361);
  EXPECT_EQ(design(480), 480);

  // Sizes follow the measured text height, not the resolution directly: at 120 the font height is
  // 13.75, rounded to 14, and with a text height of 16 a width of 361 becomes 361 * 16 / 13 = 444,
  // where 120 / 96 would give 451.
  struct Case {
    int pixelsPerInch;
    int fontHeight;   // 11 * ppi / 96, rounded
    int textHeight;   // what the scaled font measures
    int design;
    int scaled;       // design * textHeight / 13, rounded
  };
  const Case cases[] = {
      {120, 14, 16, 361, 444},  // 444.3
      {120, 14, 16, 13, 16},
      {144, 17, 19, 480, 702},  // 701.54
      {192, 22, 26, 425, 850},
      {72, 8, 10, 75, 58},      // 57.7
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixelsPerInch);
    EXPECT_EQ(FontHeightFor(c.pixelsPerInch), c.fontHeight);
    EXPECT_EQ(LayoutScaleFor(c.pixelsPerInch, c.textHeight)(c.design), c.scaled);
  }
}

}  // namespace
