// Editing the job's images in the external image editor.
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"

#include "Velmor/document/BitmapWork.h"
#include "Velmor/images/BitmapBudget.h"

#include "Velmor/images/EditImage.h"
#include "Velmor/images/ImageEvents.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"

#include <optional>

using mzrImage::IBitmap;

bool JobImages::IsImageEditorSet() const
{
    return IsImageEditorConfigured();
}

bool JobImages::CanEditImages() const
{
    return m_Doc.IsOpen() && !m_Doc.IsReadOnly() && IsImageEditorSet();
}

// The copies for the editor are made, and the edited pictures stored, each as
// a bitmap operation (BitmapWork); the wait for the user runs the windows
// itself.
void JobImages::EditImages(const std::vector<std::string>& ids, IEditImageWait& wait)
{
    if (!m_Doc.IsOpen() || m_Doc.IsReadOnly() || m_BitmapWork)
        return;
    CEditImage edit;
    std::vector<std::string> edited; // the image of each entry of edit
    std::size_t written = 0;         // the entries that have a file
    std::string failures;            // a line for each image that has none
    std::size_t failed = 0;
    std::optional<BitmapWork> copying(std::in_place, *this);
    for (const std::string& id : ids) {
        const ImageRecord& record = m_Images.FindById(id);
        if (record.flags & ImageRecord::FlagBlank)
            continue;
        if (record.IsFileLinked()) {
            const std::string path = FindImageFile(id);
            if (path.empty()) {
                AfxMessageBox(FormatString(IDS_CANNOT_FIND_BITMAP_FILE, {record.file}),
                              MB_OK | MB_ICONWARNING);
                return;
            }
            edit.AddFile(path);
            ++written;
        } else {
            // The pixels as they are printed, so that the editor shows the
            // picture the way the user sees it.
            ComPtr<IBitmap> final = ReadImageBitmap(id, true);
            const BitmapEventsAdvice advice(final.get(), WorkEvents());
            // The windows may have run while the picture was read: the
            // record is looked up again.
            const ImageRecord& current = m_Images.FindById(id);
            ApplyImportProcessing(final.get(), current.GetImportProcessing());
            std::string reason;
            if (edit.AddBitmap(final.get(), &reason))
                ++written;
            else {
                ++failed;
                failures += "\n" + FormatString(IDS_EDIT_IMAGE_NOT_WRITTEN,
                                                {std::to_string(current.number), reason});
            }
        }
        edited.push_back(id);
    }
    copying.reset();
    // The editor starts on the files there are; without any, not at all.
    if (!failures.empty())
        AfxMessageBox(
            FormatString(IDS_EDIT_IMAGES_NOT_WRITTEN, {failed}) + failures +
                (written == 0 ? "\n" + LoadString(IDS_EDITOR_NOT_STARTED) : std::string()),
            MB_OK | MB_ICONWARNING);
    if (written == 0 || !edit.Run(wait))
        return;
    const BitmapWork storing(*this);
    if (!storing.Entered())
        return;
    for (std::size_t i = 0; i < edited.size(); ++i) {
        if (ComPtr<IBitmap> changed = edit.GetChangedBitmap(i, WorkEvents()))
            ReplaceImageFromEditor(edited[i], changed.get());
    }
}

// A stored image's edited pixels already carry its quarter turns and other
// processing (the editor was given them so), so they are stored as they are
// and the record keeps no processing to apply again. A file-linked image's
// file was edited as it is on disk, so its processing still applies.
void JobImages::ReplaceImageFromEditor(const std::string& id, IBitmap* bitmap)
{
    const bool linked = m_Images.FindById(id).IsFileLinked();
    const ImageImportProcessing processing =
        linked ? m_Images.FindById(id).GetImportProcessing() : ImageImportProcessing();
    const ComPtr<IBitmap> draft = RewriteImageBitmaps(id, linked, processing, bitmap);
    if (!draft)
        return;
    ImageRecord& record = m_Images.FindById(id);
    if (!linked)
        record.ClearImportProcessing();
    if (m_ImageCache.Contains(id))
        m_ImageCache.Put(id, draft.get(), record.correction, record.chromaKey, record.rotation);
    m_Doc.FireDocumentEvent(ImageReplacedEvent(id, record.number));
    m_Doc.SetModifiedFlag();
}
