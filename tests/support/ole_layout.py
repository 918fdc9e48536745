"""Counts where a compound file's sectors go, as olefile reads it.

Prints "name value" lines:
  sectors      the sectors after the header (the file's size over the sector size, less one)
  free         sectors among those that the FAT marks free
  streams      sectors the streams of the cutoff size or more take, each rounded up
  ministream   sectors the mini stream takes
  minisectors  mini sectors the small streams take, each rounded up
  minifree     mini sectors of the mini stream that the mini FAT marks free
  directory    directory sectors
  minifat      mini FAT sectors
  fat          FAT sectors
  difat        DIFAT sectors
  fatneeded    FAT sectors the file needs: one entry for each of its sectors
  entries      directory entries in use
  minimade     mini sectors the mini stream holds
"""
import os
import sys

import olefile


def chain_length(ole, start):
    n = 0
    s = start
    while s not in (olefile.ENDOFCHAIN, olefile.FREESECT) and n <= len(ole.fat):
        n += 1
        s = ole.fat[s]
    return n


def main(path):
    ole = olefile.OleFileIO(path)
    size = os.path.getsize(path)
    ss = ole.sector_size
    sectors = size // ss - 1
    free = sum(1 for s in range(min(sectors, len(ole.fat))) if ole.fat[s] == olefile.FREESECT)
    streams = minisectors = 0
    for e in ole.direntries:
        if e is None or e.entry_type != olefile.STGTY_STREAM:
            continue
        if e.size >= ole.minisectorcutoff:
            streams += -(-e.size // ss)
        else:
            minisectors += -(-e.size // ole.minisectorsize)
    root = ole.root
    ministream = chain_length(ole, root.isectStart) if root.size else 0
    minifree = 0
    if root.size:
        ole.loadminifat()
        count = root.size // ole.minisectorsize
        minifree = sum(1 for s in range(min(count, len(ole.minifat)))
                       if ole.minifat[s] == olefile.FREESECT)
    directory = chain_length(ole, ole.first_dir_sector)
    per = ss // 4
    fatneeded = -(-sectors // per)
    print("sectors", sectors)
    print("free", free)
    print("streams", streams)
    print("ministream", ministream)
    print("minisectors", minisectors)
    print("minimade", root.size // ole.minisectorsize)
    print("minifree", minifree)
    print("directory", directory)
    print("minifat", ole.num_mini_fat_sectors)
    print("fat", ole.num_fat_sectors)
    print("difat", ole.num_difat_sectors)
    print("fatneeded", fatneeded)
    print("entries", sum(1 for e in ole.direntries if e is not None))


main(sys.argv[1])
