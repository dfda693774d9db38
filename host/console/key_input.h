// Keyboard input: the raw bytes a terminal, a pipe or a test sends, and their decoding
// into PC keys (the key names are in host/console/keys.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::host {

// Raw bytes of keyboard input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte; nothing at the end of input. With a timeout (milliseconds), also
  // nothing when no byte comes in time; a pipe never times out.
  virtual std::optional<std::uint8_t> Next(std::optional<int> timeoutMs = std::nullopt) = 0;
  // The program ends: leave the input device as it was found (a terminal's mode).
  virtual void Finish() {}
  // True when the bytes are keys typed on a terminal.
  virtual bool IsTerminal() const { return false; }
  // Forgets the bytes read from the device and not yet given out.
  virtual void DropUnread() {}
  // Forgets every byte typed so far: those read and not given out, and those the
  // device holds that were not read yet (a terminal's input queue).
  virtual void DropTyped() { DropUnread(); }
};

// The decoding of one key from the bytes at the front of the input.
// kSkip: `consumed` bytes form a complete sequence that is no DOS key (F13, a mouse
// report); they are dropped.
struct DecodedKey {
  enum class Status { kKey, kNeedMore, kSkip } status = Status::kKey;
  std::size_t consumed = 0;  // bytes taken
  std::uint8_t code = 0;     // the key, or 0 for an extended key
  std::uint8_t scan = 0;     // the scan code of an extended key
};
// Decodes the first key of `bytes`. With atEnd false, a prefix of a known escape
// sequence gives kNeedMore; with atEnd true it is taken as it stands (its Esc is the Esc key).
// Newline and carriage return + newline are Enter; 127 is Backspace.
// Empty bytes give kNeedMore with nothing consumed; otherwise at least one byte and at
// most bytes.size() are consumed.
DecodedKey DecodeKey(std::string_view bytes, bool atEnd);

std::unique_ptr<ByteSource> MakeFdByteSource(int fd);                 // raw terminal or pipe
std::unique_ptr<ByteSource> MakeStringByteSource(std::string bytes);  // tests

}  // namespace morvane::host
