#!/usr/bin/env python3
"""Makes win/icon.ico from assets/icon.png: the same 16 x 16 picture as a
24-bit icon, the form every Windows version loads. Run it again whenever
assets/icon.png changes:  python3 win/png_to_ico.py assets/icon.png win/icon.ico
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


def main(source, target):
    width, height, rows = read_png_rgb(source)
    pixels = b''
    for line in reversed(rows):  # a DIB's rows go bottom up, BGR
        row = b''.join(bytes((line[x + 2], line[x + 1], line[x])) for x in range(0, len(line), 3))
        pixels += row + b'\0' * (-len(row) % 4)
    mask = b'\0' * (((width + 31) // 32 * 4) * height)  # every pixel opaque
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 24, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', width, height, 0, 0, 1, 24, len(image), 22)
    open(target, 'wb').write(directory + image)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
