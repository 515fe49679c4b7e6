#pragma once
// The reassembly rules of one reply, written from the rules and not from
// any code that implements them, for the fuzz targets to check against.
// Only LastFlag exactly 1 ends a reply; the reply length is the sum of the
// chunk lengths; each chunk goes to its own offset in arrival order, so a
// later chunk overwrites an earlier one and bytes no chunk covers are zero.
// A chunk longer than 60, one that ends beyond the reply counted so far or
// beyond the bytes its report holds, or a reply longer than its buffer,
// breaks the reply.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class ReplyModel {
 public:
  enum class State { Pending, Complete, Broken };

  // A report in its 65-byte form: the report ID byte, LastFlag,
  // ChunkLength, ChunkOffset (low byte first), then 60 payload bytes.
  static constexpr std::size_t FormBytes = 65;
  static constexpr std::size_t HeaderBytes = 5;
  static constexpr std::size_t MaxChunk = 60;

  explicit ReplyModel(std::size_t capacity) : capacity_(capacity) {}

  State state() const { return state_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // Byte n of a report of which the first `held` bytes of the 65-byte form
  // arrived; the others read as zero.
  static std::uint8_t At(const std::uint8_t* form, std::size_t held, std::size_t n) {
    return n < held ? form[n] : 0;
  }
  static bool Last(const std::uint8_t* form, std::size_t held) {
    return At(form, held, 1) == 1;
  }

  // One report of FormBytes, of which `held` bytes arrived. A chunk must lie
  // in them: a read into a zeroed 65-byte buffer holds them all, a report
  // the HID core hands over holds as many as it has.
  void Take(const std::uint8_t* form, std::size_t held) {
    if (state_ != State::Pending) return;
    held = std::min(held, FormBytes);
    const std::size_t chunk = At(form, held, 2);
    const std::size_t offset = At(form, held, 3) | (At(form, held, 4) << 8);
    const std::size_t length = bytes_.size() + chunk;
    if (chunk > MaxChunk || (chunk > 0 && HeaderBytes + chunk > held) ||
        offset + chunk > length || length > capacity_) {
      state_ = State::Broken;
      return;
    }
    bytes_.resize(length, 0);
    std::copy_n(form + HeaderBytes, chunk, bytes_.begin() + offset);
    if (Last(form, held)) state_ = State::Complete;
  }

  // The reply can no longer come whole (a read failed).
  void Break() {
    if (state_ == State::Pending) state_ = State::Broken;
  }

 private:
  std::size_t capacity_;
  State state_ = State::Pending;
  std::vector<std::uint8_t> bytes_;
};
