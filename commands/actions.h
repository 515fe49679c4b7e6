#pragma once
// The six bridge actions behind the window's buttons. They read their inputs
// as the texts of the edit boxes, exchange one request and reply through the
// host's Transfer, and show their results through the host.
#include <cstdint>
#include <string>

#include "data_array.h"

class ActionHost {
 public:
  virtual ~ActionHost() = default;
  virtual bool Transfer(const TDataArray& request, std::uint32_t requestLength,
                        TDataArray& reply, std::uint32_t& replyLength) = 0;
  virtual void SetFrequencyCaption(const std::string& text) = 0;  // lbfreq
  virtual void SetCheckCaption(const std::string& text) = 0;      // lbcheck
  virtual void AppendLogLine(const std::string& text) = 0;        // Memo1
  virtual void ShowMessage(const std::string& text) = 0;
};

// "$" + the untrimmed address text, converted; low 8 bits, bit 0 cleared.
// Raises ConversionError.
std::uint8_t SlaveAddressByte(const std::string& addressText);

// "[0xAB] " per byte.
std::string ByteListLine(const TDataArray& bytes, std::size_t from,
                         std::size_t count);

void GetSclAction(ActionHost& host);
void SetSclAction(ActionHost& host, const std::string& frequencyText);
void CheckAction(ActionHost& host, const std::string& addressText);
void ScanAction(ActionHost& host);
void WriteAction(ActionHost& host, const std::string& addressText,
                 const std::string& dataText);
void ReadAction(ActionHost& host, const std::string& addressText,
                const std::string& countText);
