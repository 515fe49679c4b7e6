/*
 * Draws the state of a running exchange from a second thread. The exchange's thread stores its
 * counters through Observe, and Run reads them at each interval and hands the text to the progress
 * line. The counters are atomics; the mutex and condition variable serve only to stop the thread
 * early. The object's lifetime is the drawing time.
 */
#include "exchange_ticker.h"

ExchangeTicker::ExchangeTicker(ProgressLine& line, std::string label,
                               std::chrono::milliseconds delay,
                               std::chrono::milliseconds interval)
    : line_(line), label_(std::move(label)), delay_(delay), interval_(interval) {
  thread_ = std::thread(&ExchangeTicker::Run, this);
}

ExchangeTicker::~ExchangeTicker() {
  {
    // Set under the mutex, so that the wake-up cannot fall between the thread's test of stop_ and
    // its wait and leave the destructor waiting out the interval.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  // Joined before the line is cleared; otherwise a last redraw could follow the clearing.
  thread_.join();
  line_.Clear();
}

void ExchangeTicker::Observe(const ExchangeProgress& progress) {
  // Relaxed order is enough for a display: one drawn line may mix counters of two reports.
  sent_.store(progress.reportsSent, std::memory_order_relaxed);
  toSend_.store(progress.reportsToSend, std::memory_order_relaxed);
  received_.store(progress.reportsReceived, std::memory_order_relaxed);
  boundMs_.store(progress.bound.count(), std::memory_order_relaxed);
}

std::function<void(const ExchangeProgress&)> ExchangeTicker::Observer() {
  // The function holds a pointer to this ticker and must not be called after its destruction.
  return [this](const ExchangeProgress& progress) { Observe(progress); };
}

std::string ExchangeTicker::Text(const std::string& label, std::chrono::milliseconds gone,
                                 const ExchangeProgress& progress) {
  using std::chrono::seconds;
  // With 3900 ms gone and a bound of 39200 ms this reads "3 s of at most 40 s".
  return label + ": " + std::to_string(std::chrono::floor<seconds>(gone).count()) +
         " s of at most " + std::to_string(std::chrono::ceil<seconds>(progress.bound).count()) +
         " s, " + std::to_string(progress.reportsSent) + " of " +
         std::to_string(progress.reportsToSend) + " reports sent, " +
         std::to_string(progress.reportsReceived) + " received";
}

void ExchangeTicker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_for(lock, delay_, [this] { return stop_; })) return;
  do {
    const ExchangeProgress progress{sent_.load(std::memory_order_relaxed),
                                    toSend_.load(std::memory_order_relaxed),
                                    received_.load(std::memory_order_relaxed),
                                    std::chrono::milliseconds(
                                        boundMs_.load(std::memory_order_relaxed))};
    const auto gone = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    line_.Show(Text(label_, gone, progress));
  } while (!wake_.wait_for(lock, interval_, [this] { return stop_; }));
}
