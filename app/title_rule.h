#pragma once
// The rule that makes the program title of the program file's name, shared
// by every front end: the name up to its first full stop, every character
// after the first in lower case. Texts are UTF-8.
#include <functional>
#include <string>

using LowerCase = std::function<std::string(const std::string&)>;

// fileName comes without its folder; lowerCase knows the platform's
// characters beyond ASCII.
std::string TitleFromFileName(const std::string& fileName, const LowerCase& lowerCase);
