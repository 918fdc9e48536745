// The images view's commands on the selected images: each asks the document
// to change them and lets the document's events repaint the cells.
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageStore.h"
#include "Velmor/images/ui/ImagesView.h"

#include "Velmor/groups/GroupsResources.h"
#include "Velmor/images/DiskImportStrings.h"
#include "Velmor/images/UnreadablePicture.h"
#include "Velmor/images/ImageImportProcessing.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/images/ui/EditImageWaitDlg.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/FileDialogStrings.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/ui/SelectFieldDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/JobSubjects.h"

#include <QApplication>

#include <map>

namespace {

// The folder and file-name parts of a chosen path.
std::string FolderOf(const std::string& path)
{
    // The cut falls after the last slash, backslash or colon, and that separator stays with the
    // folder: "C:\art\oval.bmp" gives "C:\art\" and "C:oval.bmp" gives "C:". A bare file name has
    // an empty folder.
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Cuts off exactly as many characters as FolderOf returns, so the two parts joined give the path
// back. A path that ends in a separator has an empty file name.
std::string FileNameOf(const std::string& path)
{
    return path.substr(FolderOf(path).size());
}

// A name that points at another machine ("\\server\share", "//server"):
// values of imported records never reach the network (the search folders
// of the user's settings may).
bool IsNetworkName(const std::string& name)
{
    // The length is tested first so that name[1] exists. The two kinds of separator may be mixed,
    // while a single one in front, as in "\art\oval.bmp", does not count.
    return name.size() >= 2 && (name[0] == '\\' || name[0] == '/') &&
           (name[1] == '\\' || name[1] == '/');
}

// Where the mask and background commands start and what they chose last, for
// the run of the program.
struct LastChoices
{
    // Folders are kept with their closing separator, as FolderOf returns them.
    std::string maskFolder;
    std::string backgroundFolder;
    // Field names, not ids: SetMaskOrBackgroundFromField looks the id up in the document's field
    // table on each use.
    std::string maskField;
    std::string backgroundField;
};

// The commands keep a reference into this object while their dialog is open and write the new
// choice through it, so it has to outlive them; being a function's static, it does.
LastChoices& Last()
{
    static LastChoices last;
    return last;
}

// Qt keeps override cursors on a stack, so each one set must be restored once. The destructor sees
// to that on an early return or an exception too. With on false the object does nothing, which
// lets a caller decide at run time.
class WaitCursor
{
public:
    explicit WaitCursor(bool on) : m_On(on)
    {
        if (m_On)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_On)
            QApplication::restoreOverrideCursor();
    }
    // A copy would restore a second time for one override and take away a cursor set by somebody
    // else.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_On;
};

} // namespace

bool CImagesView::HasSelection() const
{
    return m_List->GetFirstSelected().index != -1;
}

// A closed document does not count as writable, whatever its read-only flag says.
bool CImagesView::IsWritable() const
{
    return Doc().IsOpen() && !Doc().IsReadOnly();
}

// The selection is asked for once, before the first change, and the changes run in the order of
// that list. The wait cursor, if wanted, stays until the last image is done.
void CImagesView::ForEachSelected(const std::function<void(const std::string&)>& change, bool wait)
{
    const WaitCursor cursor(wait);
    for (const std::string& id : GetSelectedIds())
        change(id);
}

// One image with the flag equal to want is enough, and an empty selection gives false. The update
// handlers of the off, on and tag commands rely on both: with three images selected and one of
// them still on, ID_IMAGES_OFF stays enabled.
bool CImagesView::AnySelected(bool (JobImages::*flag)(const std::string&) const, bool want) const
{
    for (const std::string& id : GetSelectedIds())
        if ((Doc().Images().*flag)(id) == want)
            return true;
    return false;
}

void CImagesView::MapImageCommands()
{
    // Tools.
    const struct
    {
        UINT id;
        std::int32_t tool;
    } tools[] = {{ID_TOOL_NONE, ToolNone},
                 {ID_TOOL_CROP_SCALE, ToolCropScale},
                 {ID_TOOL_CLONE, ToolClone},
                 {ID_TOOL_CHROMA_KEY, ToolChromaKey}};
    for (const auto& t : tools) {
        // The handlers run long after this method has returned and its tables are gone, so each
        // captures a copy of its value and not the loop's reference. The tables below do the same.
        const std::int32_t tool = t.tool;
        OnCommand(t.id, [this, tool] { SetTool(tool); });
        // The check mark compares with m_Tool at each update, so the tools act like radio buttons
        // without anyone clearing the previous mark.
        OnUpdateCommand(t.id, [this, tool](ui::CCmdUI& ui) {
            if (tool == ToolChromaKey)
                ui.Enable(m_UseChromaKey);
            ui.SetCheck(m_Tool == tool);
        });
    }

    // Removing: Delete acts on the images only while their list has the
    // focus (the frame's other panes have a Delete of their own). No menu
    // offers the images "and their subject": no image is linked to a
    // subject, so it acts as Remove images.
    for (const UINT id : {ID_DELETE, ID_REMOVE_IMAGES, ID_DELETE_IMAGES_AND_SUBJECT}) {
        OnCommand(id, [this] {
            if (m_List->hasFocus())
                RemoveSelectedImages();
        });
        OnUpdateCommand(id, [this, id](ui::CCmdUI& ui) {
            const bool focus = id == ID_DELETE_IMAGES_AND_SUBJECT || m_List->hasFocus();
            ui.Enable(focus && IsWritable() && HasSelection());
        });
    }

    // Blanks and copies.
    OnCommand(ID_INSERT_BLANK_IMAGES, [this] { InsertBlankImages(); });
    // The command handlers for blanks test for a read-only job themselves; that a job with indexed
    // images takes none is decided in the update handlers here and below.
    OnUpdateCommand(ID_INSERT_BLANK_IMAGES, [this](ui::CCmdUI& ui) {
        ui.Enable(IsWritable() && !Doc().HasIndexedImages() && HasSelection());
    });
    OnCommand(ID_ADD_BLANK_IMAGE, [this] {
        if (!Doc().IsReadOnly())
            Doc().Images().InsertImage(-1, {}, {}, false, ImageImportProcessing());
    });
    OnUpdateCommand(ID_ADD_BLANK_IMAGE, [this](ui::CCmdUI& ui) {
        ui.Enable(IsWritable() && !Doc().HasIndexedImages());
    });
    OnCommand(ID_DUPLICATE_IMAGE, [this] { DuplicateSelectedImages(); });

    // Off, on, tagged: also in a read-only job.
    const struct
    {
        // One row drives both handlers: the command writes value through set, and the update
        // handler enables it while some selected image still has the opposite. So a command greys
        // out once it has nothing left to change.
        UINT id;
        bool (JobImages::*is)(const std::string&) const;
        void (JobImages::*set)(const std::string&, bool);
        bool value;
    } flags[] = {{ID_IMAGES_OFF, &JobImages::IsImageOff, &JobImages::SetImageOff, true},
                 {ID_IMAGES_ON, &JobImages::IsImageOff, &JobImages::SetImageOff, false},
                 {ID_TAG_IMAGES, &JobImages::IsImageTagged, &JobImages::SetImageTagged, true},
                 {ID_UNTAG_IMAGES, &JobImages::IsImageTagged, &JobImages::SetImageTagged, false}};
    for (const auto& f : flags) {
        const auto set = f.set;
        const auto is = f.is;
        const bool value = f.value;
        OnCommand(f.id, [this, set, value] {
            ForEachSelected([&](const std::string& id) { (Doc().Images().*set)(id, value); });
        });
        OnUpdateCommand(f.id,
                        [this, is, value](ui::CCmdUI& ui) { ui.Enable(AnySelected(is, !value)); });
    }

    // What the cells show, for every view of the program.
    const struct
    {
        UINT id;
        bool CAppOptions::*option;
    } shows[] = {{ID_VIEW_FILENAMES, &CAppOptions::m_ViewImageTags},
                 {ID_VIEW_IMAGE_TAGGED, &CAppOptions::m_ViewImageTagged}};
    for (const auto& s : shows) {
        const auto option = s.option;
        OnCommand(s.id, [this, option] {
            // Flips the program's own option in place, the one the drawing code reads. The
            // document takes no part in this, so the list is told to repaint from here.
            bool& on = CAppOptions::Instance().*option;
            on = !on;
            m_List->Invalidate();
        });
        OnUpdateCommand(s.id,
                        [option](ui::CCmdUI& ui) { ui.SetCheck(CAppOptions::Instance().*option); });
    }

    OnCommand(ID_EDIT_IMAGE, [this] {
        if (Doc().IsReadOnly())
            return;
        // Copied before the wait for the editor begins, so a selection that changes meanwhile does
        // not alter which images are edited.
        const std::vector<std::string> ids = GetSelectedIds();
        // The copies are made and the edits read back with the wait cursor;
        // the wait for the editor shows the arrow.
        const WaitCursor cursor(true);
        CEditImageWaitDlg wait(window());
        Doc().Images().EditImages(ids, wait);
    });
    OnUpdateCommand(ID_EDIT_IMAGE, [this](ui::CCmdUI& ui) {
        ui.Enable(!Doc().IsReadOnly() && Doc().Images().IsImageEditorSet() && HasSelection() &&
                  !Doc().Images().IsBitmapWorkRunning());
    });
    OnCommand(ID_ACTIVATE_IMAGE_WINDOW, [this] { m_List->setFocus(); });
    OnCommand(ID_EDIT_SELECT_ALL, [this] { SelectAllCells(true); });
    OnUpdateCommand(ID_EDIT_SELECT_ALL,
                    [this](ui::CCmdUI& ui) { ui.Enable(m_List->GetCellCount() > 0); });

    // Refreshing and turning, with the wait cursor.
    const struct
    {
        UINT id;
        // The document is handed in at each call, so the rows capture neither the view nor a
        // document that may have been replaced by the time the command runs.
        std::function<void(CTheDocument&, const std::string&)> change;
    } turns[] = {
        {ID_REFRESH_IMAGES,
         [](CTheDocument& doc, const std::string& id) { doc.Images().RefreshImageFromFile(id); }},
        {ID_ROTATE_RIGHT,
         [](CTheDocument& doc, const std::string& id) { doc.Images().RotateImageRight(id); }},
        {ID_ROTATE_LEFT,
         [](CTheDocument& doc, const std::string& id) { doc.Images().RotateImageLeft(id); }},
        {ID_ROTATE_180,
         [](CTheDocument& doc, const std::string& id) { doc.Images().RotateImage180(id); }},
        // Tenths of a degree, counter-clockwise.
        {ID_ROTATE_SLIGHTLY_RIGHT,
         [](CTheDocument& doc, const std::string& id) { doc.Images().AddImageRotation(id, -5); }},
        {ID_ROTATE_SLIGHTLY_LEFT,
         [](CTheDocument& doc, const std::string& id) { doc.Images().AddImageRotation(id, 5); }},
    };
    for (const auto& t : turns) {
        const auto change = t.change;
        OnCommand(t.id, [this, change] {
            if (!Doc().IsReadOnly())
                ForEachSelected([&](const std::string& id) { change(Doc(), id); }, true);
        });
        OnUpdateCommand(t.id, [this](ui::CCmdUI& ui) {
            ui.Enable(IsWritable() && HasSelection() && !Doc().Images().IsBitmapWorkRunning());
        });
    }

    // Masks and backgrounds.
    const struct
    {
        UINT id;
        bool mask;
        int kind; // 0 from a file, 1 from a field, 2 on, 3 off
    } items[] = {{ID_MASK_SET, true, 0},        {ID_MASK_FROM_FIELD, true, 1},
                 {ID_MASK_ON, true, 2},         {ID_MASK_OFF, true, 3},
                 {ID_BACKGROUND_SET, false, 0}, {ID_BACKGROUND_FROM_FIELD, false, 1},
                 {ID_BACKGROUND_ON, false, 2},  {ID_BACKGROUND_OFF, false, 3}};
    for (const auto& item : items) {
        const bool mask = item.mask;
        const int kind = item.kind;
        OnCommand(item.id, [this, mask, kind] {
            if (Doc().IsReadOnly())
                return;
            if (kind == 0)
                SetMaskOrBackgroundFromFile(mask);
            else if (kind == 1)
                SetMaskOrBackgroundFromField(mask);
            else
                ForEachSelected(
                    [&](const std::string& id) {
                        // Kinds 2 and 3 change the flag alone and leave the chosen mask or
                        // background as it is. The test kind == 2 serves twice: as the flag's new
                        // value and, below, as the wish for the wait cursor, which switching off
                        // does without.
                        if (mask)
                            Doc().Images().SetImageHasMask(id, kind == 2);
                        else
                            Doc().Images().SetImageHasBackground(id, kind == 2);
                    },
                    kind == 2);
        });
    }
    // Duplicating has its command handler further up and is listed here because it shares the same
    // condition.
    for (const UINT id :
         {ID_DUPLICATE_IMAGE, ID_MASK_SET, ID_MASK_FROM_FIELD, ID_MASK_ON, ID_MASK_OFF,
          ID_BACKGROUND_SET, ID_BACKGROUND_FROM_FIELD, ID_BACKGROUND_ON, ID_BACKGROUND_OFF})
        OnUpdateCommand(
            id, [this](ui::CCmdUI& ui) { ui.Enable(!Doc().IsReadOnly() && HasSelection()); });

    // Kept in a member so that the way of asking can be replaced. It returns false on cancel and
    // leaves field untouched; on true, field holds the chosen name. Without a function set,
    // SetMaskOrBackgroundFromField does nothing.
    m_ChooseField = [this](const DetailFieldTable& fields, const std::string& caption,
                           std::string& field) {
        CSelectFieldDlg dlg(fields, caption, {}, field, this);
        if (dlg.DoModal() != QDialog::Accepted)
            return false;
        field = dlg.GetFieldName();
        return true;
    };
}

void CImagesView::InsertBlankImages()
{
    if (Doc().IsReadOnly())
        return;
    // All positions are collected before the first insertion, since each insertion moves the cells
    // that the search walks over. The walk goes upwards and ends when the list answers -1.
    std::vector<std::int32_t> positions;
    for (OwnerCellPos pos = m_List->GetFirstSelected(); pos.index != -1;
         pos = m_List->FindSelectedFrom(OwnerCellRef::Index(pos.index + 1)))
        positions.push_back(pos.index);
    // Each blank already inserted has pushed the later images down by one, hence the added k.
    // Selected positions 2, 5 and 6 become insertions at 2, 6 and 8, each in front of its image.
    // This needs the positions in ascending order.
    for (std::size_t k = 0; k < positions.size(); ++k)
        Doc().Images().InsertImage(positions[k] + std::int32_t(k), {}, {}, false,
                                   ImageImportProcessing());
}

void CImagesView::DuplicateSelectedImages()
{
    if (Doc().IsReadOnly())
        return;
    const WaitCursor cursor(true);
    // The new ids are gathered while the old selection is being worked through, and the copies
    // become the selection in one step at the end.
    std::vector<std::string> copies;
    for (const std::string& id : GetSelectedIds())
        copies.push_back(Doc().Images().DuplicateImage(id, true));
    SelectImages(SharedStringVector(std::move(copies)));
}

// Sets the item first and switches it on second, so an image whose mask or background was off
// shows the new one and is not switched on with its previous one in between.
void CImagesView::ApplyMaskOrBackground(const std::string& image, const std::string& item,
                                        bool mask)
{
    if (mask) {
        Doc().Images().SetImageMask(image, item);
        Doc().Images().SetImageHasMask(image, true);
    } else {
        Doc().Images().SetImageBackground(image, item);
        Doc().Images().SetImageHasBackground(image, true);
    }
}

void CImagesView::SetMaskOrBackgroundFromFile(bool mask)
{
    if (Doc().IsReadOnly())
        return;
    // A reference, so the assignment after the dialog is what the next call starts from.
    std::string& folder = mask ? Last().maskFolder : Last().backgroundFolder;
    ui::FileDialogQuestion question;
    // The filter is a row of label and pattern pairs parted by bars, closed by a double bar.
    question.filter = LoadString(IDS_BITMAP_FILES) +
                      " (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|" +
                      LoadString(IDS_ALL_FILES) + " (*.*)|*.*||";
    question.initialFolder = folder;
    question.flags = ui::OFN_OVERWRITEPROMPT | ui::OFN_NOCHANGEDIR | ui::OFN_PATHMUSTEXIST |
                     ui::OFN_FILEMUSTEXIST;
    const ui::ModalAnswer answer = ui::AskModal(question);
    if (answer.button != IDOK || answer.texts.empty() || answer.texts[0].empty())
        return;
    const std::string& path = answer.texts[0];
    // Remembered before the picture is loaded: a file that turns out unreadable still moves the
    // starting folder, whereas a cancelled dialog has returned above and changes nothing.
    folder = FolderOf(path);
    const ComPtr<mzrImage::IBitmap> bitmap = imagestore::LoadBitmapFile(path);
    if (!bitmap) {
        ReportUnreadablePicture(path);
        return;
    }
    // Added to the job once, whatever the number of selected images; they then all refer to the
    // same item id.
    const std::string item = mask ? Doc().Images().AddMask(bitmap.get(), FileNameOf(path))
                                  : Doc().Images().AddBackground(bitmap.get(), FileNameOf(path));
    ForEachSelected([&](const std::string& id) { ApplyMaskOrBackground(id, item, mask); }, true);
}

void CImagesView::SetMaskOrBackgroundFromField(bool mask)
{
    if (Doc().IsReadOnly() || !m_ChooseField)
        return;
    const DetailFieldTable& fields = Doc().Subjects().GetImageFields();
    std::string& last = mask ? Last().maskField : Last().backgroundField;
    // The question works on a copy, so cancelling keeps the remembered name.
    std::string field = last;
    if (!m_ChooseField(fields, LoadString(mask ? IDS_MASK_FROM_FIELD : IDS_BACKGROUND_FROM_FIELD),
                       field))
        return;
    last = field;
    // The name is remembered even if the table has no such field; the empty id then ends the
    // command without a change.
    const std::string fieldId = fields.GetIdByName(field);
    if (fieldId.empty())
        return;
    // Each name is loaded once; a name whose file is missing or unreadable
    // is tried again for the next image that has it.
    std::map<std::string, std::string> loaded;
    for (const std::string& image : GetSelectedIds()) {
        const std::string name = DetailValueToText(Doc().Images().GetImageValue(image, fieldId));
        // An image whose field is empty or names another machine is passed over and keeps the mask
        // or background it has, while the loop goes on with the next one.
        if (name.empty() || IsNetworkName(name))
            continue;
        auto it = loaded.find(name);
        if (it == loaded.end()) {
            const std::string path = Doc().Images().FindGraphicFile(name);
            if (path.empty())
                continue;
            const ComPtr<mzrImage::IBitmap> bitmap = imagestore::LoadBitmapFile(path);
            if (!bitmap)
                continue;
            const std::string item =
                mask ? Doc().Images().AddMask(bitmap.get(), FileNameOf(path))
                     : Doc().Images().AddBackground(bitmap.get(), FileNameOf(path));
            // Only a successful load is entered. Five images that all name "oval.png" lead to one
            // load and one added item, used five times.
            it = loaded.emplace(name, item).first;
        }
        ApplyMaskOrBackground(image, it->second, mask);
    }
}
