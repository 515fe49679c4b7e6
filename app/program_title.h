#pragma once
// The program title: caption of every message box and of the error display.
#include <QString>

// The file name without its folder and without everything from its first
// full stop on; every character after the first in lower case.
QString TitleFromProgramPath(const QString& programPath);

// The title of the running program, taken from its program file.
QString ProgramTitle();
