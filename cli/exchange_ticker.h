#pragma once
// Progress for one exchange that takes long: the bridge answers only at the
// end, so once the exchange has gone on for a while a thread redraws what the
// exchange itself reports (reports sent and received) and the time waited
// against its bound. An exchange that ends sooner draws nothing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "exchange.h"
#include "progress_line.h"

class ExchangeTicker {
 public:
  ExchangeTicker(ProgressLine& line, std::string label,
                 std::chrono::milliseconds delay = std::chrono::seconds(1),
                 std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  // Stops the thread and clears the line.
  ~ExchangeTicker();
  ExchangeTicker(const ExchangeTicker&) = delete;
  ExchangeTicker& operator=(const ExchangeTicker&) = delete;

  // For ExchangeOptions::observer: takes the exchange's progress on its own
  // thread while this one draws.
  void Observe(const ExchangeProgress& progress);
  std::function<void(const ExchangeProgress&)> Observer();

  // "read 0x50: 3 s of at most 40 s, 1 of 1 reports sent, 0 received":
  // whole seconds waited, the bound rounded up.
  static std::string Text(const std::string& label, std::chrono::milliseconds gone,
                          const ExchangeProgress& progress);

 private:
  void Run();

  ProgressLine& line_;
  std::string label_;
  std::chrono::milliseconds delay_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::size_t> sent_{0};
  std::atomic<std::size_t> toSend_{0};
  std::atomic<std::size_t> received_{0};
  std::atomic<std::chrono::milliseconds::rep> boundMs_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};
