// Job graphics: pictures named by graphic-type detail values, kept in
// "@Graphics" under their names (one graphic item each) or read from files
// that a name or a stored file reference leads to; the search for graphic
// files; and the purge of graphics that the images no longer name.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/images/ImageStore.h"
#include "Velmor/images/ResourceLibrary.h"

#include "ArchiveValues.h"
#include "PathFunctions.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/subjects/DetailConversion.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <set>
#include <vector>

using mzrImage::IBitmap;
using mzrImage::IVectorGraphic;

namespace {

constexpr std::uint16_t kItemVersion = 0x0100;
constexpr std::uint16_t kItemVersionWithMask = 0x0200;
constexpr std::uint16_t kPartVersion = 0x0100;
// An item being written goes to this name first and replaces the item only
// when it is complete.
constexpr char kPendingPrefix[] = "+";

bool IsGraphicItemVersion(std::uint16_t version)
{
    const std::uint8_t major = MajorVersion(version);
    return major == 1 || major == 2;
}

std::string TextOf(const Variant& value)
{
    return value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : DetailValueToText(value);
}

// The names held by the graphic-type fields of a table in a set of values.
void AddGraphicNames(const DetailFieldTable& fields, const DetailValues& values,
                     std::set<std::string>& names)
{
    for (std::size_t i = 0; i < fields.GetCount(); ++i) {
        const DetailField& field = fields.GetAt(i);
        if (field.type != dftGraphic || !values.HasValue(field.id))
            continue;
        if (std::string text = TextOf(values.GetValue(field.id)); !text.empty())
            names.insert(std::move(text));
    }
}

bool HasGraphicField(const DetailFieldTable& fields)
{
    for (std::size_t i = 0; i < fields.GetCount(); ++i)
        if (fields.GetAt(i).type == dftGraphic)
            return true;
    return false;
}

} // namespace

// --- the graphic item

void JobImages::WriteGraphicItemTo(IStream* stream, bool draftOnly, const GraphicImage& graphic)
{
    mzr::TArchiveStream ar(stream);
    ComPtr<IBitmap> mask = graphic.GetMaskImage();
    WriteArchiveWord(ar, mask ? kItemVersionWithMask : kItemVersion);
    ar.WriteValue(graphic.GetKind());
    ar.WriteValue(graphic.GetTransparentColour());
    if (mask) {
        try {
            mask->SetStorageOptions(0, 0);
        } catch (const std::exception&) {
            // only a setting for the save below
        }
        mask->SaveToStream(stream, 0);
    }
    if (graphic.GetKind() == GraphicImage::KindBitmap) {
        WriteLibraryBitmapItem(stream, draftOnly, graphic.GetBitmap().get());
    } else if (graphic.GetKind() == GraphicImage::KindMetafile) {
        WriteArchiveWord(ar, kPartVersion);
        ComPtr<IVectorGraphic> metafile = graphic.GetMetafile();
        if (!metafile) {
            ar.WriteValue(std::int32_t(0));
        } else {
            const std::int32_t a = ar.Seek(0, 1);
            ar.WriteValue(std::int32_t(0));
            metafile->SaveToStream(stream, 0);
            const std::int32_t b = ar.Seek(0, 1);
            ar.Seek(a, 0);
            ar.WriteValue(std::int32_t(b - a - 4));
            ar.Seek(b, 0);
        }
    }
    ar.TruncateAtPosition();
}

// The item is written beside the old one and takes its name only when it is
// complete: a failure leaves the stored graphic as it was.
void JobImages::WriteGraphicItem(const std::string& name, bool draftOnly,
                                 const GraphicImage& graphic)
{
    ComPtr<IStorage> storage = OpenGraphicsStorage();
    const std::string pending = kPendingPrefix + name;
    const std::string item = imagestore::MakeLibraryItemName(name);
    try {
        ComPtr<IStream> stream = m_Doc.OpenChildStream(storage.get(), pending, true);
        mzr::TArchiveStream(stream.get()).Seek(0, 0);
        WriteGraphicItemTo(stream.get(), draftOnly, graphic);
    } catch (...) {
        (void)storage->DestroyElement(pending);
        throw;
    }
    HRESULT hr = storage->DestroyElement(item);
    if (SUCCEEDED(hr) || hr == STG_E_FILENOTFOUND)
        hr = storage->RenameElement(pending, item);
    if (FAILED(hr)) {
        (void)storage->DestroyElement(pending);
        THROW_MY_EXCEPTION_AT(hr, "DocumentGraphics", 0);
    }
}

ComPtr<IStream> JobImages::OpenGraphicItem(const std::string& name)
{
    ComPtr<IStorage> storage = OpenGraphicsStorage();
    const std::string item = imagestore::MakeLibraryItemName(name);
    if (!StreamExists(storage.get(), item))
        return nullptr;
    return m_Doc.OpenChildStream(storage.get(), item, false);
}

GraphicImage JobImages::ReadGraphicItem(const std::string& name, bool final)
{
    ComPtr<IStream> stream = OpenGraphicItem(name);
    if (!stream)
        return {};
    mzr::TArchiveStream ar(stream.get());
    const std::uint16_t version = ar.ReadArchiveWord();
    if (!IsGraphicItemVersion(version))
        return {};
    const std::int32_t kind = ar.ReadValue<std::int32_t>();
    GraphicMask mask;
    mask.color = ar.ReadValue<std::int32_t>();
    if (MajorVersion(version) == 2) {
        mask.image = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        mask.image->LoadFromStream(stream.get(), 0);
    }
    try {
        if (kind == GraphicImage::KindBitmap) {
            ComPtr<IBitmap> bitmap = imagestore::ReadLibraryBitmapItem(stream.get(), final, true);
            if (!bitmap)
                return {};
            ApplyGraphicMask(bitmap.get(), mask, true);
            return GraphicImage::FromBitmapAndMask(bitmap.get(), mask);
        }
        if (kind == GraphicImage::KindMetafile) {
            if (!IsGraphicItemVersion(ar.ReadArchiveWord()))
                return {};
            auto metafile = mzrImage::CreateObject<IVectorGraphic>(mzrImage::CLSID_VectorGraphic);
            ar.ReadValue<std::int32_t>(); // the length
            metafile->LoadFromStream(stream.get(), 0);
            return GraphicImage::FromMetafile(metafile.get());
        }
    } catch (const std::exception&) {
    }
    return {};
}

std::int32_t JobImages::ReadGraphicItemKind(const std::string& name)
{
    ComPtr<IStream> stream = OpenGraphicItem(name);
    if (!stream)
        return GraphicImage::KindEmpty;
    mzr::TArchiveStream ar(stream.get());
    if (!IsGraphicItemVersion(ar.ReadArchiveWord()))
        return GraphicImage::KindEmpty;
    return ar.ReadValue<std::int32_t>();
}

GraphicMask JobImages::ReadGraphicItemMask(const std::string& name)
{
    ComPtr<IStream> stream = OpenGraphicItem(name);
    if (!stream)
        return {0, nullptr};
    mzr::TArchiveStream ar(stream.get());
    const std::uint16_t version = ar.ReadArchiveWord();
    if (!IsGraphicItemVersion(version))
        return {0, nullptr};
    ar.ReadValue<std::int32_t>(); // the kind
    GraphicMask mask;
    mask.color = ar.ReadValue<std::int32_t>();
    if (MajorVersion(version) == 2) {
        mask.image = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        mask.image->LoadFromStream(stream.get(), 0);
    }
    return mask;
}

void JobImages::DeleteGraphicItem(const std::string& name)
{
    const HRESULT hr = OpenGraphicsStorage()->DestroyElement(imagestore::MakeLibraryItemName(name));
    if (FAILED(hr) && hr != STG_E_FILENOTFOUND)
        THROW_MY_EXCEPTION_AT(hr, "DocumentGraphics", 0);
}

// --- setting, reading and removing graphics

// A graphic that refers to a file keeps only its draft in the job; its final
// picture is read from the file. Failures pass on and leave the graphic as it
// was.
void JobImages::SetGraphic(const std::string& name, const GraphicImage& graphic,
                           const std::string& reference)
{
    WriteGraphicItem(name, !reference.empty(), graphic);
    m_DraftGraphics.Remove(name);
    m_FinalGraphics.Remove(name);
    ResourceEntry entry;
    if (m_Graphics.Contains(name))
        entry = m_Graphics.Get(name);
    entry.name = reference;
    m_Graphics.Set(name, entry);
    m_Doc.SetModifiedFlag();
}

void JobImages::RemoveGraphic(const std::string& name)
{
    if (!m_Graphics.Contains(name))
        return;
    DeleteGraphicItem(name);
    m_DraftGraphics.Remove(name);
    m_FinalGraphics.Remove(name);
    m_Graphics.Remove(name);
    m_Doc.SetModifiedFlag();
}

std::string JobImages::GetGraphicPath(const std::string& name) const
{
    return m_Graphics.Contains(name) ? m_Graphics.Get(name).name : std::string();
}

GraphicValue JobImages::GetStoredGraphic(const std::string& name, bool final)
{
    if (!final && m_DraftGraphics.Contains(name))
        return m_DraftGraphics.Get(name);
    const std::string reference = m_Graphics.Get(name).name;
    const std::string resolved = reference.empty() ? std::string() : ResolveGraphicPath(reference);
    if (!final) {
        GraphicValue value(ReadGraphicItem(name, false), reference, resolved);
        m_DraftGraphics.Put(name, value);
        return value;
    }
    if (m_FinalGraphics.Contains(name))
        return m_FinalGraphics.Get(name);
    if (reference.empty() || ReadGraphicItemKind(name) == GraphicImage::KindMetafile) {
        GraphicValue value(ReadGraphicItem(name, true), reference, {});
        m_FinalGraphics.Put(name, value);
        return value;
    }
    const GraphicMask mask = ReadGraphicItemMask(name);
    if (!resolved.empty()) {
        if (ComPtr<IBitmap> bitmap = imagestore::LoadBitmapFile(resolved)) {
            ApplyGraphicMask(bitmap.get(), mask, false);
            GraphicValue value(GraphicImage::FromBitmapAndMask(bitmap.get(), mask), reference,
                               resolved);
            m_FinalGraphics.Put(name, value);
            return value;
        }
        if (ComPtr<IVectorGraphic> metafile = imagestore::LoadMetafileFile(resolved)) {
            GraphicValue value(GraphicImage::FromMetafile(metafile.get()), reference, resolved);
            m_FinalGraphics.Put(name, value);
            return value;
        }
    }
    // Not cached: the next read searches for the file again.
    return GraphicValue(GraphicImage(), reference, {});
}

GraphicValue JobImages::GetFileGraphic(const std::string& name)
{
    const std::string file = FindGraphicFile(name);
    if (file.empty())
        return {};
    const QString path = QString::fromStdString(file);
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return {};
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return {};
    const auto time = std::uint64_t(modified.toMSecsSinceEpoch());
    if (m_DraftGraphics.Contains(name) && m_DraftGraphics.GetFileTime(name) == time)
        return m_DraftGraphics.Get(name);
    ComPtr<IBitmap> bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    GraphicImage graphic;
    try {
        if (bitmap->LoadFile(Bstr::FromUtf8(file), 24) == S_OK)
            graphic = GraphicImage::FromBitmap(bitmap.get());
    } catch (const std::exception&) {
    }
    if (graphic.IsEmpty()) {
        try {
            auto metafile = mzrImage::CreateObject<IVectorGraphic>(mzrImage::CLSID_VectorGraphic);
            if (metafile->LoadFile(Bstr::FromUtf8(file)) != S_OK)
                return {};
            graphic = GraphicImage::FromMetafile(metafile.get());
        } catch (const std::exception&) {
            return {};
        }
    }
    GraphicValue value(std::move(graphic), name, file);
    m_DraftGraphics.Put(name, value, time);
    return value;
}

GraphicValue JobImages::GetGraphic(const std::string& name, bool final)
{
    if (!m_Graphics.Contains(name))
        return GetFileGraphic(name);
    try {
        return GetStoredGraphic(name, final);
    } catch (const std::exception&) {
        return {};
    }
}

void JobImages::ClearGraphics()
{
    m_Graphics.Clear();
    m_GraphicLinks.RemoveAll();
    m_DraftGraphics.Clear();
    m_FinalGraphics.Clear();
    m_RememberedGraphicNames.clear();
}

// --- graphic files

std::string JobImages::LocateGraphicFile(const std::string& name) const
{
    return LocateFileInSearchFolders(name, GetSearchPaths().graphics, {"#graphics", "#images"});
}

std::string JobImages::FindGraphicFile(const std::string& name) const
{
    if (std::string found = LocateGraphicFile(name); !found.empty())
        return found;
    if (name.empty())
        return {};
    for (const char* extension : {".JPG", ".JPEG", ".PNG", ".TIF"}) {
        if (std::string found = LocateGraphicFile(name + extension); !found.empty())
            return found;
    }
    return {};
}

std::string JobImages::ResolveGraphicPath(const std::string& reference) const
{
    if (std::string found = LocateGraphicFile(reference); !found.empty())
        return found;
    return LocateImageFile(reference);
}

// --- the purge

std::set<std::string> JobImages::CollectGraphicFieldNames() const
{
    std::set<std::string> names;
    for (std::int32_t i = 0; i < m_Images.GetCount(); ++i)
        AddGraphicNames(m_Doc.Subjects().GetImageFields(), m_Images.GetAt(std::uint32_t(i)).values,
                        names);
    return names;
}

void JobImages::NoteGraphicFieldValues()
{
    m_RememberedGraphicNames = CollectGraphicFieldNames();
}

// A graphic that a subject's, a folder's or the job's value still names is
// kept, though no image names it any more. Only a name the images held and
// hold no more may go: while there is none (every save of a job whose images
// name no graphic), no subject's or folder's values are read, and a table
// without a graphic field is not walked.
void JobImages::PurgeUnusedGraphics()
{
    std::set<std::string> current = CollectGraphicFieldNames();
    std::vector<std::string> dropped;
    for (const std::string& name : m_RememberedGraphicNames)
        if (!current.contains(name))
            dropped.push_back(name);
    if (!dropped.empty()) {
        std::set<std::string> used;
        const JobSubjects& details = m_Doc.Subjects();
        const DetailFieldTable subjectFields = details.GetSubjectFields();
        if (HasGraphicField(subjectFields)) {
            const SharedStringVector subjects = details.GetAllSubjects();
            for (const std::string& subject : *subjects)
                AddGraphicNames(subjectFields, details.GetSubjectValues(subject), used);
        }
        const DetailFieldTable folderFields = details.GetFolderFields();
        if (HasGraphicField(folderFields)) {
            const SharedStringVector folders = details.GetAllFolders();
            for (const std::string& folder : *folders)
                AddGraphicNames(folderFields, details.GetFolderValues(folder), used);
        }
        AddGraphicNames(details.GetFileFields(), details.GetFileValues(), used);
        for (const std::string& name : dropped)
            if (!used.contains(name))
                RemoveGraphic(name);
    }
    m_RememberedGraphicNames = std::move(current);
}

// --- the information source's graphics

bool JobImages::LookupJobGraphic(const std::string& name, int option, Variant& out,
                                 bool graphicValue)
{
    const GraphicValue value = GetGraphic(name, option != 0);
    ComPtr<mzrImage::IImage> object = value.image.GetImageObject();
    if (!object) {
        if (graphicValue || m_Graphics.Contains(name) || NamesGraphicFile(name))
            TellGraphicNotMade(name, option != 0);
        return false;
    }
    // Fit mode 0: the object keeps its own placement for the template.
    object->SetFitMode(0);
    out = Variant::FromUnknown(object.as<IUnknown>());
    return true;
}

// A name with an extension names a file; a bare word may name a field or a
// subject as well, and is not taken for a missing file.
bool JobImages::NamesGraphicFile(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("/\\");
    return dot != std::string::npos && dot + 1 < name.size() &&
           (slash == std::string::npos || dot > slash + 1);
}

// Said through LibraryItemUnreadableEvent, as unreadable library items are:
// the job's own item ("Graphics"), or the file that it or the name leads to
// ("Graphic files"), "missing" when no such file is found.
void JobImages::TellGraphicNotMade(const std::string& name, bool final)
{
    std::string file = name;
    if (m_Graphics.Contains(name)) {
        const std::string reference = m_Graphics.Get(name).name;
        if (reference.empty() || !final) {
            m_Doc.FireDocumentEvent(LibraryItemUnreadableEvent("Graphics", name, "missing"));
            return;
        }
        file = reference;
    }
    const std::string found =
        m_Graphics.Contains(name) ? ResolveGraphicPath(file) : FindGraphicFile(file);
    m_Doc.FireDocumentEvent(LibraryItemUnreadableEvent(
        kGraphicFilesLibrary, found.empty() ? file : found, found.empty() ? "missing" : ""));
}
