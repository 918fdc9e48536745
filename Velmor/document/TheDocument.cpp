/*
 * Holds the job document's lifetime, names, freeze count, notes, budgets and aspect ratios, and
 * the attachment of its followers. Edits from the program's hooks work on a copy or a returned
 * value, and a setter then stores the result and marks the job modified. Changes to the template
 * folder, budgets and ratios are also announced by an event, while new notes only set flags.
 */
#include "Velmor/document/TheDocument.h"

#include "Velmor/document/JobImages.h"

#include "Velmor/document/AppHooks.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/UiServices.h"
#include "Velmor/subjects/DetailConversion.h"

#include <QFileInfo>
#include <QString>

// Both parts receive the document while it is still being built, so their constructors may rely
// only on members declared before them in the class.
CTheDocument::CTheDocument()
    : m_JobSubjects(std::make_unique<JobSubjects>(*this)),
      m_DraftImageBudget(CAppOptions::Instance().m_DefaultDraftSize),
      m_JobImages(std::make_unique<JobImages>(*this))
{
    BuildCommandMap();
}

CTheDocument::~CTheDocument()
{
    UnadviseAll();
    ResetJobColorProfile();
}

std::string CTheDocument::GetDisplayName() const
{
    if (!m_IsOpen)
        return {};
    if (CAppOptions::Instance().m_FileOnNew || !m_JobPath.empty())
        return m_JobPath;
    return LoadString(IDS_UNTITLED);
}

std::string CTheDocument::GetJobTitle() const
{
    if (m_JobPath.empty())
        return LoadString(IDS_UNTITLED);
    QString path = QString::fromStdString(m_JobPath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only the last suffix is dropped: C:\jobs\a.b.hvj gives a.b. The backslashes are turned first
    // because Qt splits paths at forward slashes.
    return QFileInfo(path).completeBaseName().toStdString();
}

void CTheDocument::SetTemplateFolder(const std::string& folder)
{
    if (folder == m_TemplateFolder)
        return;
    m_TemplateFolder = folder;
    Fire(TemplateFolderEvent(folder));
}

void CTheDocument::FreezeJob()
{
    // Freezes nest: only the step from 0 to 1 is announced, and the guard announces the end when
    // the count is back at 0.
    if (++m_FreezeCount == 1)
        Fire(FileFreezeEvent());
}

CTheDocument::JobFreezeGuard::JobFreezeGuard(CTheDocument& document, bool freeze)
    : m_Document(document), m_Froze(freeze)
{
    if (freeze)
        document.FreezeJob();
}

CTheDocument::JobFreezeGuard::~JobFreezeGuard()
{
    // The test of m_Froze comes first so that a guard made with freeze false leaves the count
    // alone.
    if (m_Froze && --m_Document.m_FreezeCount == 0)
        m_Document.Fire(FileUnfreezeEvent());
}

void CTheDocument::SetNotes(const std::string& text)
{
    m_Notes = text;
    m_NotesChanged = true;
    m_Modified = true;
}

std::int32_t CTheDocument::GetOrderedCopies(const std::string& subject) const
{
    constexpr std::int32_t kCopiesProductCode = 3;
    try {
        return COrders::SumQuantity(m_Orders.GetLines(subject), kCopiesProductCode);
    } catch (const std::exception&) {
        // The groups' copies rule counts a subject whose orders cannot be read
        // as having none rather than failing the whole rule.
        return 0;
    }
}

void CTheDocument::OnNotes()
{
    if (!IsOpen())
        return;
    if (const std::optional<std::string> text = AppHooks().EditNotes(m_Notes, true))
        SetNotes(*text);
}

void CTheDocument::OnProperties()
{
    if (!IsOpen())
        return;
    Properties properties = GetProperties();
    if (AppHooks().EditProperties(*this, properties.finalBudgetKiB, properties.draftBudgetKiB))
        ApplyProperties(properties);
}

CTheDocument::Properties CTheDocument::GetProperties() const
{
    // Whole KiB only: a budget of 1000000 bytes is shown as 976, and applying that stores 999424.
    return {m_FinalImageBudget / 1024, m_DraftImageBudget / 1024};
}

void CTheDocument::ApplyProperties(const Properties& properties)
{
    if (properties.finalBudgetKiB > kMaxImageBudgetKiB ||
        properties.draftBudgetKiB > kMaxImageBudgetKiB)
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, "Document", 118);
    m_FinalImageBudget = properties.finalBudgetKiB * 1024;
    m_DraftImageBudget = properties.draftBudgetKiB * 1024;
    // Followers are called with both new budgets already stored, but before the modified flag is
    // set.
    Fire(PropertiesChangeEvent());
    m_Modified = true;
}

void CTheDocument::SetAspectRatios(const AspectRatios& ratios)
{
    m_AspectRatios = ratios;
    Fire(AspectRatiosChangeEvent());
    m_Modified = true;
}

bool CTheDocument::EditAspectRatios()
{
    AspectRatios ratios = m_AspectRatios;
    if (!AppHooks().EditAspectRatios(ratios))
        return false;
    SetAspectRatios(ratios);
    return true;
}

// --- followers

CTheDocumentUser::CTheDocumentUser(CTheDocument* document) : m_Document(document)
{
    if (m_Document)
        m_Document->Advise(this);
}

CTheDocumentUser::~CTheDocumentUser()
{
    // The pointer is not owned, so the document must outlive its followers.
    if (m_Document)
        m_Document->Unadvise(this);
}
