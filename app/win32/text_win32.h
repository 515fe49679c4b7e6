#pragma once
// The window works in UTF-16 with the system and in UTF-8 with the rest of
// the program (the actions cut typed text into UTF-8 characters).
#include <string>

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// In the system's ANSI code page, for the single-byte calls (MessageBoxA);
// characters it lacks become its default character.
std::string AnsiFromUtf8(const std::string& text);
