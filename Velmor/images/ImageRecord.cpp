/*
 * Stores image records in an archive and reads them back, choosing for each record the lowest
 * layout that holds its rotation and chroma key. WriteImageRecord and ReadImageRecord must go
 * through the fields in the same order, since nothing in the data names them; the flags come
 * before the optional import processing because they tell the reader whether it follows. The
 * look-up table and sharpening are kept as byte blocks, encoded in SetImportProcessing and decoded
 * in GetImportProcessing, so reading or copying a record does not interpret them.
 */
#include "Velmor/images/ImageRecord.h"

#include "Archive.h"
#include "PathFunctions.h"
#include "Velmor/subjects/SubjectsErrors.h"

namespace {

std::uint16_t ChromaKeyVersion(const ChromaKey& key)
{
    // Only layout 3 has room for the operation lists, so they are tested before the kind.
    if (!key.firstOperations.empty() || !key.secondOperations.empty())
        return 0x0300;
    return key.kind == ChromaKey::EngineSettings ? 0x0200 : 0x0100;
}

void WriteChromaKey(mzr::Archive& ar, const ChromaKey& key)
{
    // The kind itself is not stored: ReadChromaKey derives it from this word, 1 giving Classic and
    // 2 or 3 EngineSettings.
    const std::uint16_t version = ChromaKeyVersion(key);
    WriteArchiveWord(ar, version);
    ar.WriteValue(key.active);
    if (version == 0x0100) {
        ar.WriteValue(key.keyColor);
        ar.WriteValue(key.hueOffset);
        ar.WriteValue(key.firstRange);
        ar.WriteValue(key.secondRange);
        ar.WriteValue(key.firstReal);
        ar.WriteValue(key.secondReal);
        return;
    }
    WriteArchiveString(ar, key.settings);
    if (version == 0x0300) {
        WriteChromaKeyOperations(ar, key.firstOperations);
        WriteChromaKeyOperations(ar, key.secondOperations);
    }
}

void ReadChromaKey(mzr::Archive& ar, ChromaKey& key)
{
    const std::uint8_t major = MajorVersion(ar.ReadArchiveWord());
    if (major < 1 || major > 3)
        ThrowBadSchemaAt("ChromaKey", 291);
    key.active = ar.ReadByte();
    if (major == 1) {
        // The settings text and the operation lists are left as they were, so the key passed in
        // should be a fresh one.
        key.kind = ChromaKey::Classic;
        key.keyColor = ar.ReadInt32();
        key.hueOffset = ar.ReadValue<std::int16_t>();
        key.firstRange = ar.ReadValue<std::int16_t>();
        key.secondRange = ar.ReadValue<std::int16_t>();
        key.firstReal = ar.ReadValue<float>();
        key.secondReal = ar.ReadValue<float>();
        return;
    }
    key.kind = ChromaKey::EngineSettings;
    ReadArchiveString(ar, key.settings);
    if (major == 3) {
        key.firstOperations = ParseChromaKeyOperations(ReadArchiveString(ar));
        key.secondOperations = ParseChromaKeyOperations(ReadArchiveString(ar));
    }
}

void WriteBlock(mzr::Archive& ar, const std::vector<std::uint8_t>& block)
{
    // The length is written even for an empty block, which then takes four bytes, so that
    // ReadBlock finds a count in either case.
    ar.WriteValue(std::uint32_t(block.size()));
    if (!block.empty())
        ar.Write(block.data(), std::uint32_t(block.size()));
}

std::vector<std::uint8_t> ReadBlock(mzr::Archive& ar)
{
    // In pieces: a damaged length cannot take more memory than the data holds.
    return ReadArchiveBytes(ar, ar.ReadValue<std::uint32_t>());
}

template <class Writer>
std::vector<std::uint8_t> BlockOf(Writer&& writer)
{
    mzr::TArchiveMemory ar;
    writer(ar);
    return std::vector<std::uint8_t>(ar.GetData(), ar.GetData() + ar.GetSize());
}

// Runs reader over a block; an empty block reads as a short one.
template <class Reader>
void ReadBlockRecord(const std::vector<std::uint8_t>& block, Reader&& reader)
{
    // An empty vector may return a null data pointer; this byte gives the archive a real address,
    // while the size passed stays 0.
    static const std::uint8_t none = 0;
    mzr::TArchiveMemory ar(block.empty() ? &none : block.data(), std::uint32_t(block.size()));
    reader(ar);
}

} // namespace

bool ChromaKey::IsDefault() const
{
    const ChromaKey d;
    // The settings text is left out: it counts only for EngineSettings, and that kind already
    // differs from the default.
    return kind == d.kind && active == d.active && firstOperations.empty() &&
           secondOperations.empty() && keyColor == d.keyColor && hueOffset == d.hueOffset &&
           firstRange == d.firstRange && secondRange == d.secondRange && firstReal == d.firstReal &&
           secondReal == d.secondReal;
}

bool operator==(const ChromaKey& a, const ChromaKey& b)
{
    if (a.kind != b.kind || a.active != b.active || a.firstOperations != b.firstOperations ||
        a.secondOperations != b.secondOperations)
        return false;
    if (a.kind == ChromaKey::EngineSettings)
        return a.settings == b.settings;
    return a.keyColor == b.keyColor && a.hueOffset == b.hueOffset && a.firstRange == b.firstRange &&
           a.secondRange == b.secondRange && a.firstReal == b.firstReal &&
           a.secondReal == b.secondReal;
}

std::string ImageRecord::GetFileNameKey() const
{
    return IsFileLinked() ? GetFileNamePart(file) : file;
}

std::string ImageRecord::GetFileTitleKey() const
{
    return IsFileLinked() ? GetFileTitlePart(file) : file;
}

void ImageRecord::SetImportProcessing(const ImageImportProcessing& processing)
{
    // Both blocks are encoded before the record is touched, so an exception while encoding leaves
    // the flag and the old processing as they were.
    std::vector<std::uint8_t> lut =
        BlockOf([&](mzr::Archive& ar) { WriteLutEntry(ar, processing.lut); });
    std::vector<std::uint8_t> sharpen =
        BlockOf([&](mzr::Archive& ar) { WriteSharpenValues(ar, processing.sharpen); });
    flags |= FlagImportProcessing;
    importProcessing.quarterTurns = processing.rotation;
    importProcessing.flipVertical = processing.flipVertical ? 1 : 0;
    importProcessing.flipHorizontal = processing.flipHorizontal ? 1 : 0;
    importProcessing.lutBlock = std::move(lut);
    importProcessing.sharpenBlock = std::move(sharpen);
}

void ImageRecord::ClearImportProcessing()
{
    flags &= ~FlagImportProcessing;
    importProcessing = {};
}

void ImageRecord::CopyImportProcessing(const ImageRecord& from)
{
    // Only the processing bit is taken over: own flags 0x0002 and the other's 0x2004 give 0x2002.
    flags = (flags & ~FlagImportProcessing) | (from.flags & FlagImportProcessing);
    importProcessing = from.importProcessing;
}

ImageImportProcessing ImageRecord::GetImportProcessing() const
{
    ImageImportProcessing processing;
    // The flag decides, not the stored fields; without it the caller gets no turns and the
    // constructor's sharpen strength of 100.
    if (!(flags & FlagImportProcessing))
        return processing;
    processing.rotation = importProcessing.quarterTurns;
    processing.flipVertical = importProcessing.flipVertical != 0;
    processing.flipHorizontal = importProcessing.flipHorizontal != 0;
    ReadBlockRecord(importProcessing.lutBlock,
                    [&](mzr::Archive& ar) { ReadLutEntry(ar, processing.lut); });
    ReadBlockRecord(importProcessing.sharpenBlock,
                    [&](mzr::Archive& ar) { ReadSharpenValues(ar, processing.sharpen); });
    return processing;
}

void WriteImageRecord(mzr::Archive& ar, const ImageRecord& record, bool withText)
{
    // Rotation is tested first because layout 3 includes the chroma key: a record with rotation 15
    // and a default key becomes 0x0300 and stores the key as well, ahead of the rotation.
    const std::uint16_t version = record.rotation != 0            ? 0x0300
                                  : !record.chromaKey.IsDefault() ? 0x0200
                                                                  : 0x0100;
    WriteArchiveWord(ar, version);
    WriteObjectID(ar, record.id);
    ar.WriteValue(std::uint32_t(0));
    ar.WriteValue(record.number);
    WriteArchiveString(ar, record.file);
    WriteArchiveWord(ar, 0x0100);
    ar.WriteValue(record.cropScale.x);
    ar.WriteValue(record.cropScale.y);
    ar.WriteValue(record.cropScale.scale);
    WriteColorCorrection(ar, record.correction);
    ar.WriteValue(record.flags);
    ar.WriteValue(std::uint32_t(0));
    // Nothing in the data shows whether the text was written, so the reader must be given the same
    // withText; otherwise the fields after it are read from the wrong place.
    if (withText)
        WriteArchiveString(ar, record.text);
    WriteDetailValues(ar, record.values);
    WriteDetailsData(ar, record.details);
    if (record.flags & ImageRecord::FlagImportProcessing) {
        const StoredImportProcessing& p = record.importProcessing;
        ar.WriteValue(p.quarterTurns);
        ar.WriteValue(p.flipVertical);
        ar.WriteValue(p.flipHorizontal);
        WriteBlock(ar, p.lutBlock);
        WriteBlock(ar, p.sharpenBlock);
    }
    if (version >= 0x0200)
        WriteChromaKey(ar, record.chromaKey);
    if (version >= 0x0300)
        ar.WriteValue(record.rotation);
}

void ReadImageRecord(mzr::Archive& ar, ImageRecord& record, bool withText)
{
    const std::uint16_t version = ar.ReadArchiveWord();
    // Minor versions are accepted for 1 only, so 0x0105 is read and 0x0205 refused.
    if (MajorVersion(version) != 1 && version != 0x0200 && version != 0x0300)
        ThrowBadSchemaAt("ImagesList", 386);
    record.id = ReadObjectID(ar);
    ar.ReadValue<std::uint32_t>();
    record.number = ar.ReadInt32();
    ReadArchiveString(ar, record.file);
    if (MajorVersion(ar.ReadArchiveWord()) != 1)
        ThrowBadSchemaAt("CropScale", 149);
    record.cropScale.x = ar.ReadValue<double>();
    record.cropScale.y = ar.ReadValue<double>();
    record.cropScale.scale = ar.ReadValue<double>();
    ReadColorCorrection(ar, record.correction);
    record.flags = ar.ReadValue<std::uint32_t>();
    ar.ReadValue<std::uint32_t>();
    if (withText)
        ReadArchiveString(ar, record.text);
    ReadDetailValues(ar, record.values);
    ReadDetailsData(ar, record.details);
    if (record.flags & ImageRecord::FlagImportProcessing) {
        StoredImportProcessing& p = record.importProcessing;
        p.quarterTurns = ar.ReadInt32();
        p.flipVertical = ar.ReadByte();
        p.flipHorizontal = ar.ReadByte();
        p.lutBlock = ReadBlock(ar);
        p.sharpenBlock = ReadBlock(ar);
    }
    // A version 1 record ends before the key and a version 2 record before the rotation; what is
    // not read keeps the value the caller passed in, hence the need for a fresh record.
    if (std::int16_t(version) >= 0x0200)
        ReadChromaKey(ar, record.chromaKey);
    if (version >= 0x0300)
        record.rotation = ar.ReadInt32();
}
