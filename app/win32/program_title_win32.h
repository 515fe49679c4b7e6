#pragma once
// The program title on Windows: caption of every message box and of the
// error display, from the .exe's name.
#include <string>

// From a program file's path with "\" or "/" between folders (UTF-8).
std::string TitleFromProgramPath(const std::string& programPath);

// The title of the running program, taken from its program file.
std::string ProgramTitle();
