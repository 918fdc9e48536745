#include "Velmor/images/ui/LibraryItemReport.h"

#include "EventDispatch.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ResourceLibrary.h"
#include "Velmor/render/PageStrings.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

constexpr UINT IDS_LIBRARY_ITEM_LEFT_OUT = 40520;
constexpr UINT IDS_GRAPHIC_FILE_NOT_FOUND = 41962;
constexpr UINT IDS_GRAPHIC_FILE_LEFT_OUT = 41963;

const StringTableRegistration kLibraryItemStrings{
    {IDS_LIBRARY_ITEM_LEFT_OUT,
     "The %1!s! stays in the job; the pictures that use it show and print without it."},
    {IDS_GRAPHIC_FILE_NOT_FOUND, "It is not found in the folders searched for graphics."},
    {IDS_GRAPHIC_FILE_LEFT_OUT,
     "The pages that take this graphic leave its place empty until the file is found."},
};

// The library's item in the words of the message.
const char* ItemKind(const std::string& library)
{
    if (library == "Backgrounds")
        return "background";
    if (library == "Masks")
        return "mask";
    return "graphic";
}

const ResourceList* ListOf(const CTheDocument& doc, const std::string& library)
{
    if (library == "Backgrounds")
        return &doc.Images().GetBackgroundsList();
    if (library == "Masks")
        return &doc.Images().GetMasksList();
    if (library == "Graphics")
        return &doc.Images().GetGraphicsList();
    return nullptr;
}

} // namespace

CLibraryItemReport::CLibraryItemReport(CTheDocument& document)
    : m_Doc(document), m_Self(std::make_shared<CLibraryItemReport*>(this))
{
    m_Doc.Advise(this);
}

CLibraryItemReport::~CLibraryItemReport()
{
    *m_Self = nullptr;
    UnadviseAll();
}

std::string CLibraryItemReport::MessageOf(const std::string& library, const std::string& name,
                                          const std::string& reason)
{
    if (library == kGraphicFilesLibrary) {
        if (reason == "missing")
            return FormatString(IDS_CANNOT_FIND_BITMAP_FILE, {name}) + "\n" +
                   LoadString(IDS_GRAPHIC_FILE_NOT_FOUND) + "\n\n" +
                   LoadString(IDS_GRAPHIC_FILE_LEFT_OUT);
        return FormatString(IDS_CANNOT_OPEN_BITMAP_FILE, {name}) +
               (reason.empty() ? "" : "\n" + reason) + "\n\n" +
               LoadString(IDS_GRAPHIC_FILE_LEFT_OUT);
    }
    std::string text = FormatString(IDS_CANNOT_OPEN_BITMAP_FILE, {name});
    if (!reason.empty() && reason != "missing")
        text += "\n" + reason;
    return text + "\n\n" + FormatString(IDS_LIBRARY_ITEM_LEFT_OUT, {ItemKind(library)});
}

std::int32_t CLibraryItemReport::OnEvent(EventSource*, const Event& event)
{
    // A job opened or made afresh has told nothing yet.
    Dispatch<FileNewEvent, FileOpenEvent, FileCloseEvent, LibraryItemUnreadableEvent>(
        event, [this](const FileNewEvent&) { m_Told.clear(); },
        [this](const FileOpenEvent&) { m_Told.clear(); },
        [this](const FileCloseEvent&) {
            m_Told.clear();
            m_Waiting.clear();
        },
        [this](const LibraryItemUnreadableEvent& e) {
            if (!m_Told.emplace(e.m_Library, e.m_Id).second)
                return;
            std::string name = e.m_Id;
            if (const ResourceList* list = ListOf(m_Doc, e.m_Library);
                list && list->Contains(e.m_Id) && !list->GetEntries().at(e.m_Id).name.empty())
                name = list->GetEntries().at(e.m_Id).name;
            m_Waiting.push_back(MessageOf(e.m_Library, name, e.m_Reason));
            if (m_Scheduled)
                return;
            m_Scheduled = true;
            std::shared_ptr<CLibraryItemReport*> self = m_Self;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (*self)
                        (*self)->ShowWaiting();
                },
                Qt::QueuedConnection);
        });
    return 0;
}

void CLibraryItemReport::ShowWaiting()
{
    // While a box is up more items may be found: they join the queue.
    while (!m_Waiting.empty()) {
        const std::string text = m_Waiting.front();
        m_Waiting.erase(m_Waiting.begin());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    m_Scheduled = false;
}
