#pragma once
// One image of a job: its identifier and number, the file it came from, crop
// and scale, colour corrections, chroma key, fine rotation, status flags,
// detail values and, for file-linked images, the import processing to apply
// when the file is read again. The pixels live elsewhere.
#include "ArchiveValues.h"
#include "General.h"
#include "Velmor/images/ImageImportProcessing.h"
#include "Velmor/subjects/DetailsValues.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mzr {
class Archive;
}

// Crop offsets and scale (1.0: the image fits its frame; CropPlacement.h
// says what they mean on the screen and on paper). Only the three doubles
// are stored; the aspect fields come from defaults or the job.
struct CropScale
{
    double x = 0.0;
    double y = 0.0;
    double scale = 1.0;
    bool fixedAspect = false;
    std::int32_t aspectWidth = 1;
    std::int32_t aspectHeight = 1;

    friend bool operator==(const CropScale&, const CropScale&) = default;
};

struct ChromaKey
{
    enum Kind : std::int32_t
    {
        Classic = 0,        // a key colour with hue ranges
        EngineSettings = 1, // the keying engine's settings text
    };
    std::int32_t kind = Classic;
    std::uint8_t active = 0;   // applied only when set
    std::int32_t keyColor = 0; // classic: 1 keys around hue 120, 2 around 240, 0 none
    std::int16_t hueOffset = 0;
    std::int16_t firstRange = 10;
    std::int16_t secondRange = 3;
    float firstReal = 0.05f;
    float secondReal = 0.2f;
    std::string settings;
    ChromaKeyOperations firstOperations;
    ChromaKeyOperations secondOperations;

    bool IsDefault() const;
    // Kind, active and both operation lists, then for kind 1 the settings
    // text, for any other kind the classic values.
    friend bool operator==(const ChromaKey& a, const ChromaKey& b);
};

// The import processing as stored: turns and flips, and the LUT entry and the
// sharpen values in their stored forms, as opaque blocks.
struct StoredImportProcessing
{
    std::int32_t quarterTurns = 0;
    std::uint8_t flipVertical = 0;
    std::uint8_t flipHorizontal = 0;
    std::vector<std::uint8_t> lutBlock;
    std::vector<std::uint8_t> sharpenBlock;
};

struct ImageRecord
{
    enum Flags : std::uint32_t
    {
        FlagBlank = 1u << 0,
        FlagOff = 1u << 1,
        FlagTagged = 1u << 2,
        FlagDuplicate = 1u << 3,
        FlagAdded = 1u << 8,
        FlagUsesMask = 1u << 9,
        FlagUsesBackground = 1u << 10,
        FlagImportProcessing = 1u << 13,
        FlagFileLinked = 1u << 15,
    };

    std::string id;
    std::int32_t number = 0; // 1-based; the images list keeps ascending order
    std::string file;        // as the importer gave it; empty for a blank image
    CropScale cropScale;
    ColorCorrectionValues correction;
    ChromaKey chromaKey;
    std::int32_t rotation = 0; // tenths of a degree, counter-clockwise, -359..359
    std::uint32_t flags = 0;
    std::string text;
    DetailValues values;
    DetailsData details;
    StoredImportProcessing importProcessing; // meaningful with FlagImportProcessing

    bool IsFileLinked() const { return (flags & FlagFileLinked) != 0; }
    // File-linked: the file part of `file`; otherwise `file` itself.
    std::string GetFileNameKey() const;
    // The image's tag. File-linked: the file title; otherwise `file` itself.
    std::string GetFileTitleKey() const;

    void SetImportProcessing(const ImageImportProcessing& processing);
    // No processing: the pixels are kept as they are to be printed.
    void ClearImportProcessing();
    // The processing of another record as it stores it (none when it has none).
    void CopyImportProcessing(const ImageRecord& from);
    // The stored processing, or the defaults without one. A damaged block
    // throws the archive exception.
    ImageImportProcessing GetImportProcessing() const;
};

// Version 0x0300 with a rotation, else 0x0200 with a chroma key that is not
// the default, else 0x0100; the job file passes withText set.
void WriteImageRecord(mzr::Archive& ar, const ImageRecord& record, bool withText);
// Into a fresh record. BadSchema for versions other than 1.x, 0x0200 and
// 0x0300, EndOfFile for a short record.
void ReadImageRecord(mzr::Archive& ar, ImageRecord& record, bool withText);
