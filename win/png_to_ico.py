#!/usr/bin/env python3
"""Makes win/icon.ico from the PNG renderings in assets/: the sizes up to 48
pixels as 24-bit pictures, the form every Windows version loads, and 256
pixels as the PNG file itself, as Windows takes that size. Run it again
whenever the icons change:

  python3 win/png_to_ico.py win/icon.ico assets/icon.png assets/icon-24.png \
      assets/icon-32.png assets/icon-48.png assets/icon-256.png
"""
import struct
import sys
import zlib


def read_png_rgb(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and colour == 2 and interlace == 0, 'only 8-bit RGB, not interlaced'
        elif kind == b'IDAT':
            idat += body
    raw, stride, rows, previous = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 3] if x >= 3 else 0
            up, corner = previous[x], previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def bitmap_image(width, height, rows):
    pixels = b''
    for line in reversed(rows):  # a DIB's rows go bottom up, BGR
        row = b''.join(bytes((line[x + 2], line[x + 1], line[x])) for x in range(0, len(line), 3))
        pixels += row + b'\0' * (-len(row) % 4)
    mask = b'\0' * (((width + 31) // 32 * 4) * height)  # every pixel opaque
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 24, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main(target, sources):
    images = []
    for source in sources:
        width, height, rows = read_png_rgb(source)
        data = open(source, 'rb').read() if width >= 256 else bitmap_image(width, height, rows)
        images.append((width, height, data))
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for width, height, data in images:
        directory += struct.pack('<BBBBHHII', width % 256, height % 256, 0, 0, 1, 24, len(data), offset)
        offset += len(data)
    open(target, 'wb').write(directory + b''.join(data for _, _, data in images))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2:])
