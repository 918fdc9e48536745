/*
 * Turns the user's import choices into the processing applied to an image, and moves them to and
 * from the profile. The table is stored as a name next to the list it is looked up in, and the two
 * meet only in MakeProcessing.
 */
#include "Velmor/images/ImportProcessingSettings.h"

#include "Velmor/shell/SettingsHelpers.h"

ImageImportProcessing ImportProcessingSettings::MakeProcessing() const
{
    ImageImportProcessing processing;
    // Checked here as well as on loading, because the field is public and can be set to anything
    // in between: 4 or -1 becomes 0.
    processing.rotation = rotation >= 0 && rotation <= 3 ? rotation : 0;
    processing.flipVertical = flipVertical;
    processing.flipHorizontal = flipHorizontal;
    // A name the list no longer holds gives an empty entry, so the image is then processed without
    // a table.
    if (!lutName.empty())
        processing.lut = luts.FindByName(lutName);
    processing.sharpen = sharpen;
    return processing;
}

void ImportProcessingSettings::LoadProcessing(const char* section, const char* module)
{
    const ProfileSection settings{section};
    // Each read passes the present value as its default, which is how a missing value keeps what
    // is there.
    rotation = settings.ReadInt("Rotate", rotation);
    if (rotation < 0 || rotation > 3)
        rotation = 0;
    flipHorizontal = settings.ReadBool("FlipHorizontal", flipHorizontal);
    flipVertical = settings.ReadBool("FlipVertical", flipVertical);
    lutName = settings.ReadText("LUT", lutName);
    luts.LoadFromProfile(module);
    LoadSharpenSettings(module, sharpen);
}

void ImportProcessingSettings::SaveProcessing(const char* section, const char* module) const
{
    const ProfileSection settings{section};
    settings.WriteInt("Rotate", rotation);
    settings.WriteBool("FlipHorizontal", flipHorizontal);
    settings.WriteBool("FlipVertical", flipVertical);
    settings.WriteText("LUT", lutName);
    (void)luts.SaveToProfile(module);
    SaveSharpenSettings(module, sharpen);
}
