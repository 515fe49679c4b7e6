#include "exchange_ticker.h"

ExchangeTicker::ExchangeTicker(ProgressLine& line, std::string label,
                               std::chrono::milliseconds expected,
                               std::chrono::milliseconds interval)
    : line_(line),
      label_(std::move(label)),
      expected_(expected),
      interval_(interval) {
  // Drawn before the exchange starts, however soon it ends.
  line_.Show(Text(label_, std::chrono::milliseconds(0), expected_));
  thread_ = std::thread(&ExchangeTicker::Run, this);
}

ExchangeTicker::~ExchangeTicker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  line_.Clear();
}

std::string ExchangeTicker::Text(const std::string& label,
                                 std::chrono::milliseconds gone,
                                 std::chrono::milliseconds expected) {
  using std::chrono::seconds;
  // Rounded up, so a long exchange never claims "about 0 s".
  const auto expectedSeconds =
      std::chrono::ceil<seconds>(expected).count();
  return label + ": " +
         std::to_string(std::chrono::floor<seconds>(gone).count()) +
         " s of about " + std::to_string(expectedSeconds) + " s";
}

void ExchangeTicker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, interval_, [this] { return stop_; })) {
    const auto gone = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    line_.Show(Text(label_, gone, expected_));
  }
}
