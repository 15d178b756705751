// File: win/wic_image.h
//
// Decodes the logo through the Windows Imaging Component, the system's own
// decoders, so that the Win32 program carries no JPEG library of its own.
// The picture is the same JPEG file that ui/ decodes with libjpeg.
#pragma once

#include <windows.h>

#include "engine/errors.h"

namespace win {

// WIC refused the picture; the message names the step that failed.
class EImageError : public engine::Exception {
  using engine::Exception::Exception;
};

// Decodes the JPEG held in the program's RCDATA resource `id` into a 32-bit
// bitmap at its own size, which the caller deletes with DeleteObject. Needs
// COM initialised on the calling thread. Throws EImageError.
HBITMAP DecodeJpegResource(int id);

}  // namespace win
