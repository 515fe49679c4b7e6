// The kernel driver's reply reassembly, compiled as C (driver_reply.c), fed
// input reports of any content and size between and during exchanges of any
// capacity: short and oversized reports, chunk lengths above 60, offsets
// beyond the reply, LastFlag values other than 1, streams that never end,
// exchanges that give up or whose request did not go out. Every outcome is
// checked against reply_model.h, the model the exchange target uses, and
// against the driver's promises around it, written here.
//
// Where the driver's rules differ from the user-space exchange, and rightly:
// - It takes input from before the request goes out, and drops input that no
//   exchange waits for up to the end of its message; it drops a reply owed by
//   an exchange that gave up the same way. The user-space exchange instead
//   reads away whatever waits before it sends.
// - A report has the size the HID core hands over, and a chunk beyond the
//   bytes it holds breaks the reply; a user-space read fills a zeroed
//   65-byte buffer, so missing bytes are zeros there.
// - It puts chunks straight into the exchange's buffer, so a reply that
//   breaks or never ends may have changed that buffer within its capacity;
//   only the bytes past it are promised to stay.
// - It has no reads of its own that time out or fail: the exchange gives up
//   by ending (-ETIMEDOUT).
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
// A toolchain without the sanitizers (mingw): the guard pattern alone.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "driver_reply.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "reply_model.h"

namespace {

constexpr std::size_t MaxCapacity = 4096;
// An input report as the HID core hands it over: the 64 bytes after the
// report ID.
constexpr std::size_t InputBytes = ReplyModel::FormBytes - 1;
constexpr std::size_t GuardBytes = 64;

// The bytes a buffer holds before the driver writes: a pattern that differs
// from byte to byte and, by the salt, from buffer to buffer.
const std::uint8_t* Pattern(std::uint8_t salt) {
  static const std::vector<std::uint8_t> pattern = [] {
    std::vector<std::uint8_t> bytes(MaxCapacity + GuardBytes + 256);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
    return bytes;
  }();
  return pattern.data() + salt;
}

// An exchange's reply buffer and guard bytes behind it, all holding a
// pattern. With AddressSanitizer the guard is poisoned, so a write past the
// capacity is caught where it happens; without it the pattern shows it. A
// sealed buffer is one the driver must leave alone: all of it is poisoned,
// and unsealing tells whether it kept what it held when sealed.
class GuardedBuffer {
 public:
  GuardedBuffer(std::size_t capacity, std::uint8_t salt)
      : capacity_(capacity), size_(capacity + GuardBytes),
        bytes_(new std::uint8_t[size_]) {
    std::copy_n(Pattern(salt), size_, bytes_.get());
    guard_.assign(bytes_.get() + capacity_, bytes_.get() + size_);
    ASAN_POISON_MEMORY_REGION(bytes_.get() + capacity_, GuardBytes);
  }
  ~GuardedBuffer() { ASAN_UNPOISON_MEMORY_REGION(bytes_.get(), size_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  std::uint8_t* data() { return bytes_.get(); }
  std::size_t capacity() const { return capacity_; }
  bool sealed() const { return sealed_; }

  bool GuardKept() {
    ASAN_UNPOISON_MEMORY_REGION(bytes_.get() + capacity_, GuardBytes);
    const bool kept = std::equal(guard_.begin(), guard_.end(), bytes_.get() + capacity_);
    ASAN_POISON_MEMORY_REGION(bytes_.get() + capacity_, GuardBytes);
    return kept;
  }

  void Seal() {
    snapshot_.assign(bytes_.get(), bytes_.get() + capacity_);
    ASAN_POISON_MEMORY_REGION(bytes_.get(), size_);
    sealed_ = true;
  }
  // True when the bytes within the capacity are what they were at Seal.
  bool Unseal() {
    ASAN_UNPOISON_MEMORY_REGION(bytes_.get(), capacity_);
    sealed_ = false;
    return std::equal(snapshot_.begin(), snapshot_.end(), bytes_.get());
  }

 private:
  std::size_t capacity_;
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::vector<std::uint8_t> guard_;
  std::vector<std::uint8_t> snapshot_;
  bool sealed_ = false;
};

// What the driver promises around one reply's reassembly. Input that no
// exchange waits for is dropped up to the end of its message (the report
// with LastFlag 1). An exchange that gives up before its reply ended leaves
// that reply owed: the next input up to a LastFlag 1 is dropped as stale,
// unless the exchange itself dropped such a stale end and took nothing of
// its own (then the bridge lost a reply, and owes none). An exchange whose
// request did not go out owes nothing.
class LinkModel {
 public:
  bool open() const { return reply_.has_value(); }
  const ReplyModel& reply() const { return *reply_; }

  void Begin(std::size_t capacity) {
    reply_.emplace(capacity);
    droppedStale_ = false;
    tookOwn_ = false;
  }

  // True when the report ended the waiting exchange's reply, whole or broken.
  bool Input(const std::uint8_t* form, std::size_t held) {
    const bool last = ReplyModel::Last(form, held);
    const bool waiting = open() && reply_->state() == ReplyModel::State::Pending;
    if (dropping_) {
      if (last) {
        dropping_ = false;
        droppedStale_ = droppedStale_ || waiting;
      }
      return false;
    }
    if (!waiting) {
      dropping_ = !last;
      return false;
    }
    tookOwn_ = true;
    reply_->Take(form, held);
    switch (reply_->state()) {
      case ReplyModel::State::Pending:
        return false;
      case ReplyModel::State::Broken:
        dropping_ = !last;  // the rest of the broken reply is no one's
        return true;
      case ReplyModel::State::Complete:
        return true;
    }
    return false;
  }

  // The exchange ends; a reply still coming is owed.
  ReplyModel End() {
    ReplyModel ended = *reply_;
    reply_.reset();
    if (ended.state() == ReplyModel::State::Pending && (tookOwn_ || !droppedStale_))
      dropping_ = true;
    return ended;
  }

  void Abort() { reply_.reset(); }

 private:
  std::optional<ReplyModel> reply_;
  bool dropping_ = false;
  bool droppedStale_ = false;
  bool tookOwn_ = false;
};

// A report of 64 bytes from the input: the header and as many payload bytes
// as the chunk length names (60 at most); the rest is zero.
std::vector<std::uint8_t> CompactInput(FuzzInput& in) {
  std::vector<std::uint8_t> data(InputBytes, 0);
  for (std::size_t i = 0; i < 4; ++i) data[i] = in.Byte();
  const auto payload = in.Bytes(std::min<std::size_t>(data[1], ReplyModel::MaxChunk));
  std::copy(payload.begin(), payload.end(), data.begin() + 4);
  return data;
}

// A report of any size from 0 to 255 bytes, short or oversized.
std::vector<std::uint8_t> SizedInput(FuzzInput& in) {
  std::vector<std::uint8_t> data(in.Byte(), 0);
  const auto bytes = in.Bytes(data.size());
  std::copy(bytes.begin(), bytes.end(), data.begin());
  return data;
}

// An input report as the driver gets it, exactly its bytes on the heap so
// that a read past them is caught too, and the same in the 65-byte form for
// the model.
class InputReport {
 public:
  explicit InputReport(const std::vector<std::uint8_t>& data)
      : size_(data.size()), bytes_(new std::uint8_t[size_]),
        held_(1 + std::min(size_, InputBytes)) {
    std::copy(data.begin(), data.end(), bytes_.get());
    std::copy_n(data.begin(), held_ - 1, form_ + 1);
  }

  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  const std::uint8_t* form() const { return form_; }
  std::size_t held() const { return held_; }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t held_;
  std::uint8_t form_[ReplyModel::FormBytes] = {};
};

class Run {
 public:
  Run() : driver_(driver_reply_new()) { FUZZ_CHECK(driver_ != nullptr, "allocated"); }
  ~Run() { driver_reply_free(driver_); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  void Begin(std::size_t capacity, std::uint8_t salt) {
    if (model_.open()) End();
    LetGoOfPrevious();
    buffer_.emplace(capacity, salt);
    model_.Begin(capacity);
    driver_reply_begin(driver_, buffer_->data(), capacity);
  }

  // A write past the buffer shows at once under ASan, else when it ends.
  void Input(const InputReport& report) {
    const bool ends = model_.Input(report.form(), report.held());
    const bool ended = driver_reply_input(driver_, report.data(), report.size());
    FUZZ_CHECK(ended == ends,
               "a report ends the waiting exchange exactly when its reply completes or breaks");
    // Once the reply ended, no input goes into the buffer.
    if (ends) buffer_->Seal();
  }

  void End() {
    if (!model_.open()) return;
    const int result = driver_reply_end(driver_);
    const ReplyModel expected = model_.End();
    CheckBuffer();
    switch (expected.state()) {
      case ReplyModel::State::Complete: {
        const std::vector<std::uint8_t>& bytes = expected.bytes();
        FUZZ_CHECK(result >= 0 && static_cast<std::size_t>(result) <= buffer_->capacity(),
                   "a whole reply is at most the capacity");
        FUZZ_CHECK(static_cast<std::size_t>(result) == bytes.size(),
                   "the reply length is the sum of the chunk lengths");
        FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), buffer_->data()),
                   "every reply byte is what the reports put there");
        break;
      }
      case ReplyModel::State::Broken:
        FUZZ_CHECK(result == -EPROTO, "a report that breaks a limit fails the reply");
        break;
      case ReplyModel::State::Pending:
        FUZZ_CHECK(result == -ETIMEDOUT, "an exchange without its whole reply times out");
        break;
    }
    buffer_->Seal();
  }

  void Abort() {
    if (!model_.open()) return;
    driver_reply_abort(driver_);
    model_.Abort();
    CheckBuffer();
    buffer_->Seal();
  }

  void Finish() {
    End();
    LetGoOfPrevious();
  }

 private:
  // At the end of an exchange: nothing past the buffer changed, nor anything
  // in it since its reply ended.
  void CheckBuffer() {
    FUZZ_CHECK(buffer_->GuardKept(), "nothing is written past the reply buffer");
    if (buffer_->sealed()) {
      FUZZ_CHECK(buffer_->Unseal(), "input after the end of a reply is not taken");
    }
  }

  // The buffer of an exchange that ended is the caller's again.
  void LetGoOfPrevious() {
    if (!buffer_) return;
    FUZZ_CHECK(buffer_->GuardKept(), "nothing is written past the reply buffer");
    FUZZ_CHECK(buffer_->Unseal(), "nothing is written to the buffer of an exchange that ended");
    buffer_.reset();
  }

  struct usbi2c_reply* driver_;
  LinkModel model_;
  std::optional<GuardedBuffer> buffer_;
};

std::size_t Capacity(FuzzInput& in) { return in.U16() % (MaxCapacity + 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Run run;
  std::uint8_t salt = 0;
  run.Begin(Capacity(in), salt);
  while (!in.empty()) {
    switch (in.Byte() % 8) {
      case 0:
      case 1:
      case 2:
        run.Input(InputReport(CompactInput(in)));
        break;
      case 3:
        run.Input(InputReport(SizedInput(in)));
        break;
      case 4: {
        // A bridge that keeps sending one report.
        const std::size_t copies = 1 + in.Byte() * 16u;
        const InputReport report(CompactInput(in));
        for (std::size_t i = 0; i < copies; ++i) run.Input(report);
        break;
      }
      case 5:
        run.End();  // the exchange gives up
        break;
      case 6:
        run.Begin(Capacity(in), ++salt);
        break;
      case 7:
        run.Abort();  // the request did not go out
        break;
    }
  }
  run.Finish();
  return 0;
}
