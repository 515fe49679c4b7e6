/*
 * Plain messages and errors share one modal box; the error path only adds the full stop and the
 * icon.
 */
#include "message_box.h"

#include <QApplication>
#include <QPushButton>
#include <optional>

#include "centred_message_box.h"
#include "error_display.h"
#include "override_cursor.h"
#include "program_title.h"

void ShowMessageBox(const QString& text, QMessageBox::Icon icon) {
  // A box shown while a transfer holds the wait cursor still gets the arrow.
  std::optional<OverrideCursor> arrow;
  // Pushed only over an existing override and popped after the box closes, so the wait cursor
  // comes back.
  if (QApplication::overrideCursor() != nullptr) arrow.emplace(Qt::ArrowCursor);

  CentredMessageBox box(icon, ProgramTitle(), text, QMessageBox::NoButton);
  // Under Qt's default, text that looks like HTML would be rendered as markup.
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ShowErrorDisplay(const std::string& message) {
  ShowMessageBox(QString::fromStdString(WithFullStop(message)),
                 QMessageBox::Critical);
}
