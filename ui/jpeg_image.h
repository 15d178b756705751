// File: ui/jpeg_image.h
//
// Decodes JPEG pictures with libjpeg itself, not through Qt's image plugins,
// so that the logo shows the same whichever plugins a machine has.
#pragma once

#include <QByteArray>
#include <QImage>

#include "engine/errors.h"

namespace ui {

// libjpeg refused the data; the message is libjpeg's own (English).
class EJpegError : public engine::Exception {
  using engine::Exception::Exception;
};

// A decoded picture and what its header said.
struct TJpegImage {
  QImage image;  // RGB, at the picture's own size
  bool progressive = false;
  int components = 0;  // colour components in the file: 1 grey, 3 colour
};

// Decodes a whole JPEG file held in memory. libjpeg's warnings about damaged
// data are not failures: it decodes what it can, as every viewer does. Throws
// EJpegError when the data is no JPEG, holds no picture, or uses a colour
// space that cannot become RGB.
TJpegImage DecodeJpeg(const QByteArray& bytes);

}  // namespace ui
