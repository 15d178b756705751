// The CP866 conversion on any bytes: one byte out for every byte in, the
// ASCII half, line breaks and NUL included, left as it is, and where the text
// lies the same, with every '?' that was no '?' counted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/code_pages.h"
#include "engine/decoders.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_support::AsText(data, size);
  const std::string decoded = engine::DecodeOemText(text);
  FUZZ_CHECK(decoded.size() == text.size());
  std::size_t substitutes = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80) FUZZ_CHECK(decoded[i] == text[i]);
    substitutes += decoded[i] == '?' && text[i] != '?';
  }
  std::string inPlace(text);
  FUZZ_CHECK(engine::OemToTargetInPlace(inPlace) == substitutes);
  FUZZ_CHECK(inPlace == decoded);
  return 0;
}
