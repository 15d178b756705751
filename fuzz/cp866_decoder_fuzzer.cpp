// The CP866 conversion on any bytes: one byte out for every byte in, and the
// ASCII half, line breaks and NUL included, left as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/decoders.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_support::AsText(data, size);
  const std::string decoded = engine::DecodeOemText(text);
  FUZZ_CHECK(decoded.size() == text.size());
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80) FUZZ_CHECK(decoded[i] == text[i]);
  }
  return 0;
}
