#!/usr/bin/python3
"""Writes public/favicon.ico: the product logo at 16, 32 and 48 pixels as 32-bit bitmaps and
at 256 pixels as PNG. Needs ImageMagick's `convert` to rasterise the artwork.

Run from anywhere: /usr/bin/python3 page/scripts/make-favicon.py
"""
import struct
import subprocess
from pathlib import Path

# The same four shapes as LumeraIcon, white on a rounded blue tile.
ARTWORK = """<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">
  <rect x="0" y="0" width="512" height="512" rx="112" ry="112" fill="#3182ce" stroke="none"/>
  <g transform="translate(56 56) scale(0.78125)" fill="#ffffff" stroke="none">
    <circle cx="392" cy="120" r="64"/>
    <rect x="64" y="304" width="96" height="160" rx="28" ry="28"/>
    <rect x="208" y="224" width="96" height="240" rx="28" ry="28"/>
    <rect x="352" y="232" width="96" height="232" rx="28" ry="28"/>
  </g>
</svg>
"""

BITMAP_SIZES = (16, 32, 48)
PNG_SIZE = 256


def rasterise(size: int, output_format: str) -> bytes:
    return subprocess.run(
        ["convert", "-background", "none", "-density", "384", "svg:-",
         "-resize", f"{size}x{size}", "-depth", "8", f"{output_format}:-"],
        input=ARTWORK.encode(), capture_output=True, check=True,
    ).stdout


def bitmap_entry(size: int) -> bytes:
    """A DIB as ICO files hold it: bottom-up BGRA rows, then an all-clear AND mask."""
    rgba = rasterise(size, "RGBA")
    rows = [rgba[y * size * 4:(y + 1) * size * 4] for y in range(size)]
    pixels = bytearray()
    for row in reversed(rows):
        for x in range(size):
            r, g, b, a = row[x * 4:x * 4 + 4]
            pixels += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixels) + mask_row * size, 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask_row * size)


def main() -> None:
    images = [(size, bitmap_entry(size)) for size in BITMAP_SIZES]
    images.append((PNG_SIZE, rasterise(PNG_SIZE, "PNG32")))
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, data in images:
        # A dimension of 256 is written as 0.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    target = Path(__file__).resolve().parent.parent / "public" / "favicon.ico"
    target.write_bytes(directory + b"".join(data for _, data in images))
    print(f"wrote {target}")


if __name__ == "__main__":
    main()
