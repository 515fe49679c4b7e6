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
#include <array>
#include <limits>

#include "connection.h"
#include "error_display.h"
#include "form_layout.h"
#include "message_box.h"
#include "outer_size_keeper.h"
#include "override_cursor.h"
#include "program_icon.h"
#include "window_transfer.h"

TForm1* Form1 = nullptr;

namespace {

// Positions and sizes are design pixels at 96 pixels per inch; Qt's
// high-DPI scaling takes them to the display.
constexpr QSize OuterSize(FormOuterWidth, FormOuterHeight);

QRect Geometry(const ControlLayout& row) {
  return {row.left, row.top, row.width, row.height};
}

QPushButton* MakeButton(QWidget* parent, const ControlLayout& row) {
  auto* button = new QPushButton(QString::fromLatin1(row.text), parent);
  button->setObjectName(QString::fromLatin1(row.name));
  button->setGeometry(Geometry(row));
  // No button answers Enter on the window's behalf.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLineEdit* MakeEdit(QWidget* parent, const ControlLayout& row) {
  auto* edit = new QLineEdit(QString::fromLatin1(row.text), parent);
  edit->setObjectName(QString::fromLatin1(row.name));
  edit->setGeometry(Geometry(row));
  // No length limit: Qt's default of 32767 would cut a pasted text short.
  edit->setMaxLength(std::numeric_limits<int>::max());
  return edit;
}

// A label sizes itself to its caption; its left edge stays where it is.
QLabel* MakeLabel(QWidget* parent, const ControlLayout& row) {
  auto* label = new QLabel(QString::fromLatin1(row.text), parent);
  label->setObjectName(QString::fromLatin1(row.name));
  label->move(row.left, row.top);
  label->adjustSize();
  return label;
}

QPlainTextEdit* MakeLogBox(QWidget* parent, const ControlLayout& row) {
  auto* memo = new QPlainTextEdit(QString::fromLatin1(row.text), parent);
  memo->setObjectName(QString::fromLatin1(row.name));
  memo->setGeometry(Geometry(row));
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo->setTabChangesFocus(true);
  return memo;
}

QWidget* MakeControl(QWidget* parent, const ControlLayout& row) {
  switch (row.kind) {
    case ControlKind::PushButton: return MakeButton(parent, row);
    case ControlKind::EditBox: return MakeEdit(parent, row);
    case ControlKind::Label: return MakeLabel(parent, row);
    case ControlKind::LogBox: return MakeLogBox(parent, row);
  }
  return nullptr;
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
  setWindowTitle(QString::fromLatin1(FormCaption));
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

  std::array<QWidget*, Row::Count> controls{};
  for (std::size_t i = 0; i < FormLayout.size(); ++i)
    controls[i] = MakeControl(client, FormLayout[i]);
  BtnOpenDevice = static_cast<QPushButton*>(controls[Row::BtnOpenDevice]);
  BtnGetSCL = static_cast<QPushButton*>(controls[Row::BtnGetSCL]);
  lbfreq = static_cast<QLabel*>(controls[Row::lbfreq]);
  BtnSetSCL = static_cast<QPushButton*>(controls[Row::BtnSetSCL]);
  Edit1 = static_cast<QLineEdit*>(controls[Row::Edit1]);
  BtnWrite = static_cast<QPushButton*>(controls[Row::BtnWrite]);
  Edit2 = static_cast<QLineEdit*>(controls[Row::Edit2]);
  BtnRead = static_cast<QPushButton*>(controls[Row::BtnRead]);
  Edit3 = static_cast<QLineEdit*>(controls[Row::Edit3]);
  Label1 = static_cast<QLabel*>(controls[Row::Label1]);
  Edit4 = static_cast<QLineEdit*>(controls[Row::Edit4]);
  Label2 = static_cast<QLabel*>(controls[Row::Label2]);
  BtnScan = static_cast<QPushButton*>(controls[Row::BtnScan]);
  Btnchkslv = static_cast<QPushButton*>(controls[Row::Btnchkslv]);
  Memo1 = static_cast<QPlainTextEdit*>(controls[Row::Memo1]);
  lbcheck = static_cast<QLabel*>(controls[Row::lbcheck]);
  BtnCloseDevice = static_cast<QPushButton*>(controls[Row::BtnCloseDevice]);
  BtnClear = static_cast<QPushButton*>(controls[Row::BtnClear]);

  QRect covered;
  for (const QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    covered |= control->geometry();
  client->setMinimumSize(covered.right() + 1, covered.bottom() + 1);
  scrollArea_->setWidget(client);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollArea_);

  const auto tabOrder = TabOrder();
  for (std::size_t i = 1; i < tabOrder.size(); ++i)
    QWidget::setTabOrder(controls[tabOrder[i - 1]], controls[tabOrder[i]]);
  BtnOpenDevice->setFocus();

  move(FormLeft, FormTop);
  new OuterSizeKeeper(this, OuterSize);
  ConnectHandlers(controls);
}

void TForm1::ConnectHandlers(const std::array<QWidget*, Row::Count>& controls) {
  using Handler = void (TForm1::*)(QObject*);
  // In the order of ClickHandler.
  static constexpr Handler handlers[ClickHandlerCount] = {
      &TForm1::BtnOpenDeviceClick, &TForm1::BtnGetSCLClick,
      &TForm1::BtnSetSCLClick,     &TForm1::BtnchkslvClick,
      &TForm1::BtnWriteClick,      &TForm1::BtnReadClick,
      &TForm1::BtnScanClick,       &TForm1::BtnCloseDeviceClick,
      &TForm1::BtnClearClick,
  };
  for (std::size_t i = 0; i < FormLayout.size(); ++i) {
    if (FormLayout[i].handler == ClickHandler::None) continue;
    auto* button = static_cast<QPushButton*>(controls[i]);
    const Handler handler = handlers[static_cast<std::size_t>(FormLayout[i].handler)];
    connect(button, &QPushButton::clicked, this, [this, button, handler] {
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
