#include "ui/jpeg_image.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace ui {
namespace {

// libjpeg's own error handler ends the process. Ours jumps back to the step
// that called libjpeg, which returns false, and the C++ code throws from
// there. No object with a destructor lives in a frame that a jump leaves.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings would go to stderr; the program logs nothing.
void DiscardMessage(j_common_ptr) {}

bool StartDecompress(jpeg_decompress_struct* info, ErrorManager* errors, const unsigned char* data,
                     unsigned long size) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, size);
  jpeg_read_header(info, TRUE);
  info->out_color_space = JCS_RGB;
  jpeg_start_decompress(info);
  return true;
}

bool ReadScanlines(jpeg_decompress_struct* info, ErrorManager* errors, unsigned char* pixels,
                   std::size_t bytesPerLine) {
  if (setjmp(errors->jump)) return false;
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = pixels + info->output_scanline * bytesPerLine;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

// Releases libjpeg's memory on every path; harmless on a struct that was
// never created, since libjpeg checks its memory manager first.
class DecompressGuard {
 public:
  explicit DecompressGuard(jpeg_decompress_struct& info) : info_(info) {}
  DecompressGuard(const DecompressGuard&) = delete;
  DecompressGuard& operator=(const DecompressGuard&) = delete;
  ~DecompressGuard() { jpeg_destroy_decompress(&info_); }

 private:
  jpeg_decompress_struct& info_;
};

}  // namespace

TJpegImage DecodeJpeg(const QByteArray& bytes) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ErrorExit;
  errors.base.output_message = DiscardMessage;
  const DecompressGuard guard(info);

  if (!StartDecompress(&info, &errors, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long>(bytes.size()))) {
    throw EJpegError(errors.message);
  }
  TJpegImage result;
  result.progressive = info.progressive_mode != 0;
  result.components = info.num_components;
  result.image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                        QImage::Format_RGB888);
  if (result.image.isNull()) throw EJpegError("Insufficient memory");
  if (!ReadScanlines(&info, &errors, result.image.bits(), static_cast<std::size_t>(result.image.bytesPerLine()))) {
    throw EJpegError(errors.message);
  }
  return result;
}

}  // namespace ui
