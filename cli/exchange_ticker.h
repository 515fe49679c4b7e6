#pragma once
// Progress for one long exchange: the bridge answers only at its end, so the
// line shows the time gone against the time the bus needs at its clock,
// redrawn by a thread while the exchange blocks.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "progress_line.h"

class ExchangeTicker {
 public:
  // Starts drawing "label: 3 s of about 37 s" on line.
  ExchangeTicker(ProgressLine& line, std::string label,
                 std::chrono::milliseconds expected,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  // Stops the thread and clears the line.
  ~ExchangeTicker();
  ExchangeTicker(const ExchangeTicker&) = delete;
  ExchangeTicker& operator=(const ExchangeTicker&) = delete;

  // Whole seconds gone and expected, as drawn.
  static std::string Text(const std::string& label,
                          std::chrono::milliseconds gone,
                          std::chrono::milliseconds expected);

 private:
  void Run();

  ProgressLine& line_;
  std::string label_;
  std::chrono::milliseconds expected_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};
