/*
 * Drives the real window with mouse and key events and answers the message boxes that hold up its
 * handlers. A modal box runs its own event loop inside the click, so a 1 ms timer started before
 * the click polls from within that loop, records the box and closes it, which lets the click
 * return. Show has to run before form() is used; TearDown undoes it and resets the shared globals.
 */
#include "gui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "connection.h"

MessageBoxCatcher::MessageBoxCatcher() {
  timer_.setInterval(1);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

MessageBoxCatcher::~MessageBoxCatcher() { timer_.stop(); }

std::vector<std::string> MessageBoxCatcher::texts() const {
  std::vector<std::string> result;
  for (const ShownBox& box : boxes_) result.push_back(box.text);
  return result;
}

void MessageBoxCatcher::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // A box already answered may still be active at the next tick and must not be recorded twice.
  // answered_ becomes null once that box is destroyed, so a later box at the same address still
  // counts.
  if (box == nullptr || !box->isVisible() || box == answered_) return;
  answered_ = box;

  ShownBox shown;
  shown.text = box->text().toStdString();
  shown.title = box->windowTitle().toStdString();
  shown.icon = box->icon();
  for (QAbstractButton* button : box->buttons())
    shown.buttons.push_back(button->text().remove(u'&').toStdString());
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  shown.okIsDefault = ok != nullptr && box->defaultButton() == ok;
  shown.okIsEscape = ok != nullptr && box->escapeButton() == ok;
  shown.modal = box->isModal();
  shown.frame = box->frameGeometry();
  shown.screenArea = box->screen()->availableGeometry();
  boxes_.push_back(shown);

  if (ok != nullptr)
    ok->click();
  else
    box->reject();
}

void Click(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

void Type(QWidget* widget, const std::string& text) {
  const QStringList lines = QString::fromStdString(text).split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClicks(widget, lines[i]);
  }
}

void WindowTest::Show(HidPlatform& hid) {
  DeviceHandle = NoDevice;
  form_ = std::make_unique<TForm1>(hid);
  Form1 = form_.get();
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTest::TearDown() {
  Form1 = nullptr;
  form_.reset();
  DeviceHandle = NoDevice;
}
