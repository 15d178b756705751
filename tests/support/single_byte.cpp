/*
 * Converts UTF-8 test text into CP1251, CP866 or KOI8-R with the host's own converter, preferring
 * look-alikes and writing '?' when none exists. On Windows the text passes through UTF-16 and the
 * numbered code page; elsewhere it goes through iconv with //TRANSLIT.
 */
#include "tests/support/single_byte.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace testing_support {

#ifdef _WIN32
std::string ToSingleByte(const std::string& utf8, const char* codePage) {
  const std::string name = codePage;
  // Only these three names are known; any other throws.
  const UINT page = name == "CP1251" ? 1251 : name == "CP866" ? 866 : name == "KOI8-R" ? 20866 : 0;
  if (page == 0) throw std::runtime_error("no such code page: " + name);
  // One UTF-16 unit per UTF-8 byte is always enough room, and the count the call returns trims the
  // rest.
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
  std::string out(2 * wide.size() + 1, '\0');
  // Flags 0: Windows' "best fit" look-alikes, '?' where there is none.
  out.resize(static_cast<std::size_t>(::WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()),
                                                            out.data(), static_cast<int>(out.size()), nullptr,
                                                            nullptr)));
  return out;
}
#else
std::string ToSingleByte(const std::string& utf8, const char* codePage) {
  const iconv_t handle = iconv_open((std::string(codePage) + "//TRANSLIT").c_str(), "UTF-8");
  if (handle == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string in = utf8;
  std::string out(4 * in.size() + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  // A successful call breaks the loop; on failure, one '?' is written and the input skips the
  // failing lead byte and its continuation bytes.
  while (inLeft > 0) {
    if (iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    // Not even a look-alike: one '?' for the character, then on.
    *outPtr++ = '?';
    --outLeft;
    do {
      ++inPtr;
      --inLeft;
    } while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80);
  }
  iconv_close(handle);
  out.resize(out.size() - outLeft);
  return out;
}
#endif

}  // namespace testing_support
