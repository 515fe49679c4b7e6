#include "transfer.h"

#include <algorithm>
#include <climits>

namespace {

// Trailing control characters, blanks, line breaks and full stops would look
// odd in a message box.
std::string TrimErrorText(std::string text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last > 32 && last != '.') break;
    text.pop_back();
  }
  return text;
}

// Reports left over from an earlier exchange would otherwise be taken as the
// start of this reply.
void DiscardWaitingReports(HidPlatform& hid, HidHandle handle) {
  Report stale{};
  while (hid.Read(handle, stale, 0) == ReadResult::Ok) {
  }
}

int ReadTimeoutMs(const TransferOptions& options, std::uint32_t requestLength,
                  std::size_t replyCapacity) {
  const auto bound = options.readBound.value_or(
      ReadBound(requestLength, replyCapacity));
  return static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(bound.count(), 0, INT_MAX));
}

}  // namespace

std::uint8_t TakeChunk(std::uint32_t& remaining) {
  if (remaining > ChunkPayload) {
    remaining -= ChunkPayload;
    return ChunkPayload;
  }
  const auto chunk = static_cast<std::uint8_t>(remaining);
  remaining = 0;
  return chunk;
}

std::chrono::milliseconds ReadBound(std::uint32_t requestLength,
                                    std::size_t replyCapacity) {
  using std::chrono::milliseconds;
  const auto bytes = static_cast<milliseconds::rep>(requestLength) +
                     static_cast<milliseconds::rep>(replyCapacity);
  return milliseconds(2000) + milliseconds(18) * bytes;
}

bool Transfer(HidPlatform& hid, HidHandle handle, MessageSink& sink,
              const TDataArray& request, std::uint32_t requestLength,
              TDataArray& reply, std::uint32_t& replyLength,
              const TransferOptions& options) {
  replyLength = 0;
  // Without a device the first write fails and nothing at all is read.
  if (handle != NoDevice) DiscardWaitingReports(hid, handle);

  Report out{};
  std::uint32_t remaining = requestLength;
  do {
    out.fill(0);
    out[ReportIdAt] = 0;
    out[LastFlagAt] = remaining <= ChunkPayload ? 1 : 0;
    const std::uint32_t offset = requestLength - remaining;
    out[ChunkOffsetAt] = static_cast<std::uint8_t>(offset & 0xFF);
    out[ChunkOffsetAt + 1] = static_cast<std::uint8_t>((offset >> 8) & 0xFF);
    const std::uint8_t chunk = TakeChunk(remaining);
    out[ChunkLengthAt] = chunk;
    // A request shorter than requestLength is sent with zeros past its end
    // rather than read beyond it.
    if (offset < request.size()) {
      const auto count = std::min<std::size_t>(chunk, request.size() - offset);
      std::copy_n(request.data() + offset, count, out.begin() + PayloadAt);
    }
    if (!hid.Write(handle, out)) {
      sink.ShowMessage(TrimErrorText(hid.LastErrorText()));
      return false;
    }
  } while (remaining != 0);

  const int timeoutMs = ReadTimeoutMs(options, requestLength, reply.size());
  TDataArray assembly;
  Report in{};
  for (;;) {
    in.fill(0);
    if (hid.Read(handle, in, timeoutMs) != ReadResult::Ok) return false;
    const std::uint8_t chunk = in[ChunkLengthAt];
    const std::uint32_t offset =
        in[ChunkOffsetAt] | (static_cast<std::uint32_t>(in[ChunkOffsetAt + 1]) << 8);
    const std::uint32_t length = replyLength + chunk;
    // A report outside the limits is a failed read: nothing of it is taken.
    if (chunk > ChunkPayload || offset + chunk > length || length > reply.size())
      return false;
    replyLength = length;
    assembly.resize(replyLength);
    std::copy_n(in.begin() + PayloadAt, chunk, assembly.data() + offset);
    if (in[LastFlagAt] == 1) break;
  }
  std::copy_n(assembly.data(), replyLength, reply.data());
  return true;
}
