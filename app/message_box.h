#pragma once
// The modal message box: captioned with the program title, one "OK" button
// that Enter and Esc both close, centred on the screen. Returns when closed.
#include <QMessageBox>
#include <QString>

void ShowMessageBox(const QString& text, QMessageBox::Icon icon);
