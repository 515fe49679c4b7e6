/*
 * Feeds the program file's name to the shared title rule and keeps the result.
 */
#include "program_title.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "title_rule.h"

QString TitleFromProgramPath(const QString& programPath) {
  const std::string title = TitleFromFileName(
      QFileInfo(programPath).fileName().toStdString(),
      [](const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); });
  return QString::fromStdString(title);
}

QString ProgramTitle() {
  // Computed on the first call only; the path needs the application object, and a title taken
  // earlier would stick.
  static const QString title =
      TitleFromProgramPath(QCoreApplication::applicationFilePath());
  return title;
}
