#include "program_title.h"

#include <QCoreApplication>
#include <QFileInfo>

QString TitleFromProgramPath(const QString& programPath) {
  QString name = QFileInfo(programPath).fileName();
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

QString ProgramTitle() {
  static const QString title =
      TitleFromProgramPath(QCoreApplication::applicationFilePath());
  return title;
}
