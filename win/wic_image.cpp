/*
 * Decodes a JPEG stored as a program resource into a GDI bitmap: the resource bytes are wrapped in
 * a WIC stream, decoded, converted to 32-bit BGR, then copied into a top-down DIB section. Every
 * failing WIC call becomes an EImageError through Check, whose message names the step.
 */
#include "win/wic_image.h"

#include <string>

#include <wincodec.h>
#include <wrl/client.h>

namespace win {
namespace {

using Microsoft::WRL::ComPtr;

// Turns a failed HRESULT into an EImageError whose message ends with the step; on success it
// returns with no effect.
void Check(HRESULT result, const char* step) {
  if (FAILED(result)) throw EImageError(std::string("Cannot decode the logo: ") + step);
}

}  // namespace

HBITMAP DecodeJpegResource(int id) {
  const HMODULE module = ::GetModuleHandleW(nullptr);
  const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (found == nullptr) throw EImageError("The logo is missing from the program's resources");
  const HGLOBAL loaded = ::LoadResource(module, found);
  auto* bytes = static_cast<BYTE*>(::LockResource(loaded));
  const DWORD size = ::SizeofResource(module, found);

  ComPtr<IWICImagingFactory> factory;
  Check(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
        "no imaging factory");
  ComPtr<IWICStream> stream;
  Check(factory->CreateStream(&stream), "no stream");
  // The stream reads the resource bytes where they lie, bounded by the size the resource reports.
  Check(stream->InitializeFromMemory(bytes, size), "no stream over the resource");
  ComPtr<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder),
        "no decoder for the data");
  ComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, &frame), "no picture in the data");
  ComPtr<IWICFormatConverter> converter;
  Check(factory->CreateFormatConverter(&converter), "no format converter");
  // 32bppBGR matches the DIB's 32-bit BI_RGB layout of four bytes a pixel, so the rows copy
  // straight across.
  Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom),
        "no conversion to 32-bit colour");
  UINT width = 0;
  UINT height = 0;
  Check(converter->GetSize(&width, &height), "no size");

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down rows, as WIC gives them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bitmap == nullptr) throw EImageError("Cannot decode the logo: no bitmap");
  // Four bytes a pixel and no padding: a 200-pixel-wide logo takes 800 bytes a row and 800 times
  // its height in all, the size of the DIB section's buffer.
  const UINT stride = width * 4;
  const HRESULT copied = converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(pixels));
  // The bitmap is deleted before Check throws, so a failed copy leaves no GDI object behind.
  if (FAILED(copied)) {
    ::DeleteObject(bitmap);
    Check(copied, "the pixels could not be copied");
  }
  return bitmap;
}

}  // namespace win
