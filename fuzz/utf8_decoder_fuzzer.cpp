// The UTF-8 decoder on any bytes: nothing after a bad sequence is lost, so an
// ASCII letter put after any input comes out, alone, after that input's
// result. The first bytes choose the letter, so that every letter gets tried.
// Where the CPU has SSSE3, its block path must give what the plain one gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/decoders.h"
#include "engine/utf8_blocks.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using engine::utf8_internal::BlockPath;
  const std::string text(fuzz_support::AsText(data, size));
  const std::string decoded = engine::DecodeUtf8Text(text);
  // Every character takes at least one byte and gives exactly one.
  FUZZ_CHECK(decoded.size() <= text.size());

  const char letter = static_cast<char>((size == 0 ? 0 : data[0] % 26) + (size % 2 == 0 ? 'a' : 'A'));
  FUZZ_CHECK(engine::DecodeUtf8Text(text + letter) == decoded + letter);

  if (engine::utf8_internal::FastestBlockPath() == BlockPath::Ssse3)
    FUZZ_CHECK(engine::utf8_internal::DecodeUtf8Via(text, BlockPath::Plain) == decoded);
  return 0;
}
