#include "Velmor/subjects/ui/DetailsDataView.h"

#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"

#include <QApplication>
#include <QPainter>
#include <QTabBar>

namespace {

// Dialog units of the form's font in pixels.
QRect DialogRect(const QSize& base, int x, int y, int width, int height)
{
    return QRect(x * base.width() / 4, y * base.height() / 8, width * base.width() / 4,
                 height * base.height() / 8);
}

} // namespace

CDetailsDataView::CDetailsDataView(CTheDocument* document, QWidget* parent) : QWidget(parent)
{
    const QSize base = DialogBaseUnits(QApplication::font());
    m_Tab = new QTabBar(this);
    m_Tab->setObjectName(QString::number(IDC_DETAILS_TAB));
    m_Tab->addTab(QString::fromStdString(" " + LoadString(IDS_DETAILS_SUBJECTS_TAB) + " "));
    m_Tab->setGeometry(DialogRect(base, 3, 3, 160, 12));
    // The page takes the place of the hidden area marker.
    m_PageArea = new QWidget(this);
    m_PageArea->setObjectName(QString::number(IDC_DETAILS_PAGE_AREA));
    m_PageArea->setGeometry(DialogRect(base, 3, 15, 160, 143));
    m_PageArea->setEnabled(false);
    m_PageArea->hide();
    m_Page = new CDetailsDataItemsPage(document, this);
    m_Page->setGeometry(m_PageArea->geometry());
    m_Page->show();
    m_Layout = std::make_unique<CFormLayout>(this, DialogRect(base, 0, 0, 167, 161).size());
    // The places above are the design. The view gets its first resize only
    // when it is first shown, already at its real size (after a modal
    // dialog, or at once when the window starts large): that resize must
    // arrange the controls, not record them.
    m_Layout->CaptureLayout();
}

CDetailsDataView::~CDetailsDataView() = default;

void CDetailsDataView::SetActive(bool active)
{
    m_Active = active;
    m_Page->SetViewActive(active);
}

void CDetailsDataView::ShowAllSubjects()
{
    m_Page->ShowAllSubjects();
}

void CDetailsDataView::ShowNoSubjects()
{
    m_Page->ShowNothing();
}

void CDetailsDataView::ShowFolderSubjects(const std::string& folder)
{
    m_Page->ShowFolder(folder);
}

void CDetailsDataView::SelectSubject(const std::string& subject)
{
    m_Page->SelectSubject(subject);
}

bool CDetailsDataView::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    return m_Page->OnCmdMsg(id, code, ui) || CCmdTarget::OnCmdMsg(id, code, ui);
}

void CDetailsDataView::resizeEvent(QResizeEvent*)
{
    m_Layout->OnSize();
    // The page follows the area marker, which the layout stretches.
    m_Page->setGeometry(m_PageArea->geometry());
    m_Page->setVisible(!m_Layout->IsTooSmall());
    update();
}

void CDetailsDataView::paintEvent(QPaintEvent*)
{
    if (!m_Layout->IsCaptured())
        return;
    QPainter painter(this);
    m_Layout->DrawMessage(painter);
}
