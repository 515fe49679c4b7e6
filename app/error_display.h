#pragma once
// The general error display: a failure that escapes a click handler is shown
// with the stop icon, and the event loop carries on. WithFullStop and
// RunShowingFailures are the same for every window toolkit; each front end
// shows the box its own way (ShowErrorDisplay).
#include <functional>
#include <string>

// Appends "." when the text is not empty and its last character's code is
// above that of "." (46).
std::string WithFullStop(const std::string& message);

// Shows the message with the full-stop rule applied, in the error box.
void ShowErrorDisplay(const std::string& message);

// Runs a click handler. A toolkit lets no exception leave its event
// delivery (the unwinding would pass through its own frames, which are not
// built for it), so the one place that delivers the clicks to the handlers
// catches here, and nowhere deeper: the handler stops at the failing step,
// what it did before stays done.
void RunShowingFailures(const std::function<void()>& handler);
