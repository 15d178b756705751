// The UTF-8 decoder on any bytes: nothing after a bad sequence is lost, so an
// ASCII letter put after any input comes out, alone, after that input's
// result. The first bytes choose the letter, so that every letter gets tried.
// Where the CPU has SSSE3, its block path must give what the plain one gives,
// and each path decoding where the text lies (as the run does) must give what
// it gives into a buffer of its own; every path counts the '?' written for
// characters Windows-1251 lacks and ill-formed subparts as the plain rules do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/decoders.h"
#include "engine/utf8_blocks.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/reference_rules.h"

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

  const std::size_t substitutes = testing_support::ReferenceUtf8Substitutes(text);
  std::string inPlace = text;
  FUZZ_CHECK(engine::DecodeUtf8InPlace(inPlace) == substitutes);
  FUZZ_CHECK(inPlace == decoded);
  for (const BlockPath path : {BlockPath::Plain, engine::utf8_internal::FastestBlockPath()}) {
    std::string bytes = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
    const auto done = engine::utf8_internal::DecodeUtf8Into(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                            bytes.size(), bytes.data(), path);
    bytes.resize(done.written);
    FUZZ_CHECK(bytes == engine::utf8_internal::DecodeUtf8Via(text, path));
    FUZZ_CHECK(done.substitutes == substitutes);
  }
  return 0;
}
