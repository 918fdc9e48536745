#!/usr/bin/env python3
"""Makes the job_file seeds that hold picture libraries.

Takes the streams of corpus/job_file/subjects.hvj (read with gsf), adds the
"@Backgrounds", "@Masks" and "@Graphics" storages with their lists, links and
items written here byte by byte, and packs each seed with gsf createole. The
pixel data of the engine's bitmap form is compressed with the zstd tool.

  fuzz/make_library_seeds.py            (from the source tree's root)

Seeds: libraries.hvj (sound libraries of every item kind) and
libraries_damaged.hvj (short and oversized items, lengths past the end).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus", "job_file")
SOURCE = os.path.join(CORPUS, "subjects.hvj")


def word(v):
    return struct.pack("<H", v)


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def string(text):
    data = text.encode("utf-8")
    assert len(data) < 255
    return bytes([len(data)]) + data


def object_id(text):
    return word(0x0100) + string(text)


def entry(name):
    return word(0x0100) + string(name) + string("") + i32(0) + u32(0)


def resource_list(entries):
    body = word(0x0100) + u32(len(entries))
    for ident, name in entries:
        body += object_id(ident) + entry(name)
    return word(0x0100) + body


def links(pairs):
    body = word(0x0100) + u32(len(pairs))
    for member, owner in pairs:
        body += object_id(member) + object_id(owner)
    return word(0x0100) + body


def zstd(data):
    out = subprocess.run(["zstd", "-q", "-1", "-c", "--stream-size=%d" % len(data)], input=data,
                         stdout=subprocess.PIPE, check=True)
    return out.stdout


def filtered_rows(width, height, pixel):
    rows = b""
    for _ in range(height):
        row = bytes(pixel) + bytes(len(pixel) * (width - 1))  # same colour: differences 0
        rows += row
    return rows


def engine_bitmap(width, height, rgb, alpha=None):
    body = u32(width) + u32(height) + struct.pack("<dd", 96.0, 96.0) + u32(0xFFFFFFFF)
    plane = zstd(filtered_rows(width, height, rgb))
    body += u32(len(plane)) + plane
    flags = 0
    if alpha is not None:
        flags = 1
        plane = zstd(filtered_rows(width, height, [alpha]))
        body += u32(len(plane)) + plane
    return word(0x0100) + word(flags) + u32(len(body)) + body


def bitmap_item(draft, final=b""):
    return word(0x0100) + i32(len(draft)) + draft + i32(len(final)) + final


def small_wmf():
    header = u32(0x9AC6CDD7) + word(0) + word(0) + word(0) + word(100) + word(50) + word(1440) + u32(0)
    check = 0
    for k in range(0, 20, 2):
        check ^= struct.unpack_from("<H", header, k)[0]
    header += word(check)
    records = u32(7) + word(0x041B) + word(40) + word(90) + word(10) + word(10)
    records += u32(3) + word(0)
    standard = word(1) + word(9) + word(0x0300) + u32(9 + (len(records) // 2)) + word(0) + u32(7) + word(0)
    return header + standard + records


def engine_metafile(wmf):
    return word(0x0100) + word(1) + u32(len(wmf)) + wmf


def graphic_item(kind, colour, part=b"", mask=None):
    version = 0x0200 if mask is not None else 0x0100
    data = word(version) + i32(kind) + i32(colour)
    if mask is not None:
        data += mask
    return data + part


def metafile_part(data):
    return word(0x0100) + i32(len(data)) + data


def extract(source, target):
    listing = subprocess.run(["gsf", "list", source], stdout=subprocess.PIPE, check=True,
                             text=True).stdout.splitlines()
    for line in listing[1:]:
        fields = line.split()
        if not fields:
            continue
        name = fields[-1]
        if name == "*root*":
            continue
        path = os.path.join(target, name)
        if fields[0] == "d":
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            data = subprocess.run(["gsf", "cat", source, name], stdout=subprocess.PIPE,
                                  check=True).stdout
            with open(path, "wb") as f:
                f.write(data)


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pack(folder, target):
    names = sorted(os.listdir(folder))
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["gsf", "createole", target] + names, cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)


def sound_libraries(folder):
    white = engine_bitmap(4, 3, [255, 255, 255])
    red = engine_bitmap(8, 6, [200, 20, 20], alpha=128)
    write(folder, "@Backgrounds/@List", resource_list([("B1", "sky.png")]))
    write(folder, "@Backgrounds/@Links", links([("I1", "B1")]))
    write(folder, "@Backgrounds/-B1", bitmap_item(white, red))
    write(folder, "@Masks/@List", resource_list([("M1", "oval.png"), ("M2", "draft.png")]))
    write(folder, "@Masks/@Links", links([("I1", "M1"), ("I2", "M2")]))
    write(folder, "@Masks/-M1", bitmap_item(white, white))
    write(folder, "@Masks/-M2", bitmap_item(white))
    write(folder, "@Graphics/@List",
          resource_list([("G0", ""), ("G1", ""), ("G2", "logo.png"), ("G3", "")]))
    write(folder, "@Graphics/@Links", links([]))
    write(folder, "@Graphics/-G0", graphic_item(0, -1))
    write(folder, "@Graphics/-G1", graphic_item(1, 0x0000FF, bitmap_item(red, red)))
    write(folder, "@Graphics/-G2", graphic_item(1, -1, bitmap_item(white), mask=white))
    write(folder, "@Graphics/-G3", graphic_item(2, -1, metafile_part(engine_metafile(small_wmf()))))


def damaged_libraries(folder):
    white = engine_bitmap(4, 3, [255, 255, 255])
    write(folder, "@Backgrounds/@List", resource_list([("B1", "a"), ("B2", "b"), ("B3", "c")]))
    write(folder, "@Backgrounds/@Links", links([("I1", "B1"), ("I1", "B2"), ("I2", "B3")]))
    write(folder, "@Backgrounds/-B1", bitmap_item(white, white)[:-5])      # final cut short
    write(folder, "@Backgrounds/-B2", word(0x0100) + i32(0x7FFFFFF0) + white)  # draft past the end
    write(folder, "@Backgrounds/-B3", word(0x0300) + bitmap_item(white)[2:])   # newer item
    write(folder, "@Masks/@List", resource_list([("M1", "m")]))
    write(folder, "@Masks/@Links", links([("I1", "M1")]))
    big = bytearray(white)
    struct.pack_into("<I", big, 8, 0x7FFFFFFF)  # a width the data cannot hold
    write(folder, "@Masks/-M1", bitmap_item(bytes(big), bytes(big)))
    write(folder, "@Graphics/@List", resource_list([("G1", ""), ("G2", ""), ("G3", "x.png")]))
    write(folder, "@Graphics/-G1", graphic_item(1, -1, b"", mask=white[:10]))  # mask cut short
    write(folder, "@Graphics/-G2", graphic_item(2, -1, metafile_part(b"\x00\x01\x01\x00\xff\xff\xff\x7f")))
    write(folder, "@Graphics/-G3", word(0x0100) + i32(1))                     # colour missing


def main():
    for tool in ("gsf", "zstd"):
        if not shutil.which(tool):
            sys.exit(tool + " is needed")
    for name, fill in (("libraries.hvj", sound_libraries),
                       ("libraries_damaged.hvj", damaged_libraries)):
        with tempfile.TemporaryDirectory() as folder:
            extract(SOURCE, folder)
            fill(folder)
            pack(folder, os.path.join(CORPUS, name))


if __name__ == "__main__":
    main()
