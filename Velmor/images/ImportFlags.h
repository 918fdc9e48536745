#pragma once
// The flags both imports share, program-wide and never stored: whether
// incoming images are added or held, whether the disk import reads subject
// codes from the files' tags, and where incoming images go in a job whose
// images are numbered in sequence. Written on the user-interface thread.
#include <cstdint>

struct ImportFlags
{
    enum Mode : std::int32_t
    {
        ToEnd = 0,
        Insert = 1,
        Replace = 2,
    };
    std::uint8_t go = 1;       // 0: importing paused
    std::uint8_t useExif = 1;  // the disk import reads codes from tags
    std::int32_t mode = ToEnd; // where incoming images go
    std::uint8_t reverse = 0;  // incoming images in reverse order
    std::int32_t position = 0; // 0-based place of the next insert or replace; -1 none
    std::uint8_t follow = 0;   // the images view follows each imported image
};

// The run's flags, made with the values above on first use.
ImportFlags& GetImportFlags();
