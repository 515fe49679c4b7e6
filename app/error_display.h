#pragma once
// The general error display: a failure that escapes a click handler is shown
// with the stop icon, and the event loop carries on.
#include <string>

// Appends "." when the text is not empty and its last character's code is
// above that of "." (46).
std::string WithFullStop(const std::string& message);

void ShowErrorDisplay(const std::string& message);
