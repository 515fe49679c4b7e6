#include "form.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <limits>
#include <utility>

#include "connection.h"
#include "error_display.h"
#include "message_box.h"
#include "outer_size_keeper.h"
#include "override_cursor.h"
#include "program_icon.h"
#include "window_transfer.h"

TForm1* Form1 = nullptr;

namespace {

// Positions and sizes are design pixels at 96 pixels per inch; Qt's
// high-DPI scaling takes them to the display.
constexpr int DesignLeft = 271;
constexpr int DesignTop = 163;
constexpr QSize OuterSize(480, 425);
constexpr int FontPoints = 8;

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry,
                        const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  // No button answers Enter on the window's behalf.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry,
                    const char* text) {
  auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(geometry);
  // No length limit: Qt's default of 32767 would cut a pasted text short.
  edit->setMaxLength(std::numeric_limits<int>::max());
  return edit;
}

// A label sizes itself to its caption; its left edge stays where it is.
QLabel* MakeLabel(QWidget* parent, const char* name, QPoint topLeft,
                  const char* caption) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(topLeft);
  label->adjustSize();
  return label;
}

void SetCaption(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  label->adjustSize();
}

// The controls are placed for a face with the metrics of the usual dialog
// sans-serif: "Slave Addr" must end before Edit4, 56 pixels on. Liberation
// Sans has those metrics, DejaVu Sans Condensed fits as well; the wide DejaVu
// Sans that "Sans Serif" gives on Debian does not.
QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(FontPoints);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

}  // namespace

TForm1::TForm1(HidPlatform& hid, QWidget* parent)
    : QWidget(parent), hid_(hid) {
  setWindowTitle(QStringLiteral("Example for USB I2C Converter QF - HID API - I2C"));
  setWindowIcon(ProgramIcon());
  setFont(WindowFont());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);

  // The controls sit on a client that scrolls when the window is smaller
  // than the area they cover, and leaves empty space when it is larger.
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setWidgetResizable(true);
  // Created inside the window so the labels measure themselves in its font.
  auto* client = new QWidget(scrollArea_);
  client->setAutoFillBackground(true);

  BtnOpenDevice = MakeButton(client, "BtnOpenDevice", {16, 8, 75, 25}, "OpenDevice");
  BtnGetSCL = MakeButton(client, "BtnGetSCL", {16, 48, 75, 25}, "GetSCL");
  lbfreq = MakeLabel(client, "lbfreq", {104, 56}, "---");
  BtnSetSCL = MakeButton(client, "BtnSetSCL", {16, 80, 75, 25}, "SetSCL");
  Edit1 = MakeEdit(client, "Edit1", {104, 80, 73, 21}, "100000");
  BtnWrite = MakeButton(client, "BtnWrite", {16, 112, 75, 25}, "Write");
  Edit2 = MakeEdit(client, "Edit2", {104, 112, 361, 21}, "00010203040506070809");
  BtnRead = MakeButton(client, "BtnRead", {16, 144, 75, 25}, "Read");
  Edit3 = MakeEdit(client, "Edit3", {104, 144, 41, 21}, "10");
  Label1 = MakeLabel(client, "Label1", {184, 84}, "Hz");
  Edit4 = MakeEdit(client, "Edit4", {312, 80, 41, 21}, "40");
  Label2 = MakeLabel(client, "Label2", {256, 84}, "Slave Addr");
  BtnScan = MakeButton(client, "BtnScan", {160, 144, 75, 25}, "Scan");
  Btnchkslv = MakeButton(client, "Btnchkslv", {368, 80, 49, 25}, "Check");
  Memo1 = new QPlainTextEdit(client);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(16, 176, 441, 201);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Memo1->setTabChangesFocus(true);
  lbcheck = MakeLabel(client, "lbcheck", {424, 84}, "---");
  BtnCloseDevice = MakeButton(client, "BtnCloseDevice", {104, 8, 75, 25}, "CloseDevice");
  BtnClear = MakeButton(client, "BtnClear", {384, 144, 75, 25}, "Clear");

  QRect covered;
  for (const QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    covered |= control->geometry();
  client->setMinimumSize(covered.right() + 1, covered.bottom() + 1);
  scrollArea_->setWidget(client);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollArea_);

  QWidget* const tabOrder[] = {BtnOpenDevice, BtnGetSCL, BtnSetSCL, Edit1,
                               BtnWrite,      Edit2,     BtnRead,   Edit3,
                               Edit4,         BtnScan,   Btnchkslv, Memo1,
                               BtnCloseDevice, BtnClear};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i)
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  BtnOpenDevice->setFocus();

  move(DesignLeft, DesignTop);
  new OuterSizeKeeper(this, OuterSize);
  ConnectHandlers();
}

void TForm1::ConnectHandlers() {
  using Handler = void (TForm1::*)(QObject*);
  const std::pair<QPushButton*, Handler> handlers[] = {
      {BtnOpenDevice, &TForm1::BtnOpenDeviceClick},
      {BtnGetSCL, &TForm1::BtnGetSCLClick},
      {BtnSetSCL, &TForm1::BtnSetSCLClick},
      {Btnchkslv, &TForm1::BtnchkslvClick},
      {BtnWrite, &TForm1::BtnWriteClick},
      {BtnRead, &TForm1::BtnReadClick},
      {BtnScan, &TForm1::BtnScanClick},
      {BtnCloseDevice, &TForm1::BtnCloseDeviceClick},
      {BtnClear, &TForm1::BtnClearClick},
  };
  for (const auto& [button, handler] : handlers) {
    connect(button, &QPushButton::clicked, this,
            [this, button = button, handler = handler] {
              RunShowingFailures([&] { (this->*handler)(button); });
            });
  }
}

void TForm1::BtnOpenDeviceClick(QObject*) { ShowMessage(::OpenDevice(hid_)); }

void TForm1::BtnGetSCLClick(QObject*) { GetSclAction(*this); }

void TForm1::BtnSetSCLClick(QObject*) {
  SetSclAction(*this, Edit1->text().toStdString());
}

void TForm1::BtnchkslvClick(QObject*) {
  CheckAction(*this, Edit4->text().toStdString());
}

void TForm1::BtnWriteClick(QObject*) {
  WriteAction(*this, Edit4->text().toStdString(), Edit2->text().toStdString());
}

void TForm1::BtnReadClick(QObject*) {
  ReadAction(*this, Edit4->text().toStdString(), Edit3->text().toStdString());
}

void TForm1::BtnScanClick(QObject*) { ScanAction(*this); }

void TForm1::BtnCloseDeviceClick(QObject*) { ::CloseDevice(hid_); }

void TForm1::BtnClearClick(QObject*) { Memo1->clear(); }

HidHandle TForm1::OpenDevicePath(const std::string& path) {
  return ::OpenDevicePath(hid_, path);
}

bool TForm1::FindDevice(std::uint16_t vendorId, std::uint16_t productId,
                        HidHandle& handle) {
  return ::FindDevice(hid_, vendorId, productId, handle);
}

bool TForm1::Transfer(const TDataArray& request, std::uint32_t requestLength,
                      TDataArray& reply, std::uint32_t& replyLength) {
  OverrideCursor wait(Qt::WaitCursor);
  return TransferShowingFailure(hid_, DeviceHandle, *this, request, requestLength,
                                reply, replyLength);
}

void TForm1::SetFrequencyCaption(const std::string& text) { SetCaption(lbfreq, text); }

void TForm1::SetCheckCaption(const std::string& text) { SetCaption(lbcheck, text); }

void TForm1::AppendLogLine(const std::string& text) {
  // Only the last block is looked at, so a long log costs nothing extra:
  // an empty last block means the text is empty or ends with a line break,
  // and so does one ending in the line break that Shift+Enter types.
  QTextDocument* document = Memo1->document();
  const QString lastLine = document->lastBlock().text();
  const bool atLineStart = lastLine.isEmpty() || lastLine.endsWith(QChar::LineSeparator);
  const QString line = QString::fromStdString(text);
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(atLineStart ? line + u'\n' : u'\n' + line);
  Memo1->setTextCursor(cursor);
  Memo1->ensureCursorVisible();
}

void TForm1::ShowMessage(const std::string& text) {
  ShowMessageBox(QString::fromStdString(text), QMessageBox::NoIcon);
}
