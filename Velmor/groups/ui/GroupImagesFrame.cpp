#include "Velmor/groups/ui/GroupImagesFrame.h"

#include "Velmor/document/DocumentCommands.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ui/ImagesFromDiskDlg.h"
#include "Velmor/images/ui/ImagesImportPanelDlg.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"

#include <QDockWidget>

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

const ui::MenuRegistration kMenu{
    IDR_MODE_IMAGES,
    {
        JobFileMenu(true),
        Popup("&Edit",
              {
                  Item(ID_EDIT_SELECT_ALL, "Select &all\tCtrl+A"),
                  Item(ID_DELETE, "&Delete\tDel"),
                  Separator(),
                  Item(ID_EDIT_IMAGE, "&Edit image ...\tCtrl+E"),
                  Item(ID_REFRESH_IMAGES, "&Refresh\tCtrl+F3"),
                  Separator(),
                  Popup("R&otate",
                        {
                            Item(ID_ROTATE_RIGHT, "90° &right (CW)\tShift+Ctrl+R"),
                            Item(ID_ROTATE_LEFT, "90° &left (CCW)\tShift+Ctrl+L"),
                            Item(ID_ROTATE_180, "&180°\tShift+Ctrl+U"),
                            Item(ID_ROTATE_SLIGHTLY_RIGHT, "Slightly right (CW)\tShift+Ctrl+Right"),
                            Item(ID_ROTATE_SLIGHTLY_LEFT, "Slightly left (CCW)\tShift+Ctrl+Left"),
                        }),
                  Popup("&Background",
                        {
                            Item(ID_BACKGROUND_SET, "&Set ...\tCtrl+K"),
                            Item(ID_BACKGROUND_FROM_FIELD, "S&et from field ...\tCtrl+Alt+K"),
                            Item(ID_BACKGROUND_ON, "&On\tShift+Ctrl+K"),
                            Item(ID_BACKGROUND_OFF, "O&ff\tShift+Alt+K"),
                        }),
                  Popup("&Mask",
                        {
                            Item(ID_MASK_SET, "&Set ...\tCtrl+M"),
                            Item(ID_MASK_FROM_FIELD, "S&et from field ...\tCtrl+Alt+M"),
                            Item(ID_MASK_ON, "&On\tShift+Ctrl+M"),
                            Item(ID_MASK_OFF, "O&ff\tShift+Alt+M"),
                        }),
              }),
        Popup("&View",
              {
                  Item(ID_VIEW_FILENAMES, "Show &filenames\tAlt+Shift+F"),
              }),
        Popup("&Tools",
              {
                  Item(ID_TOOL_NONE, "&No image tool"),
                  Item(ID_TOOL_CROP_SCALE, "Select crop && &scale image tool"),
                  Item(ID_TOOL_CHROMA_KEY, "Select c&hroma key tool"),
              }),
        Popup("&Images",
              {
                  Item(ID_IMPORT_FROM_DISK, "Import from &disk ...\tF3"),
                  Item(ID_IMPORT_FROM_HOT_SOURCE, "Import from hot source ..."),
                  Separator(),
                  Item(ID_MAKE_PRIMARY_IMAGE, "Make the selected image &primary"),
                  Item(ID_EXPORT_IMAGES, "E&xport ..."),
              }),
    }};

[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_IMAGES, JobModeAccelerators({
                                                  {"F3", ID_IMPORT_FROM_DISK},
                                                  {"Ctrl+A", ID_EDIT_SELECT_ALL},
                                                  {"Del", ID_DELETE},
                                                  {"Ctrl+E", ID_EDIT_IMAGE},
                                                  {"Ctrl+F3", ID_REFRESH_IMAGES},
                                                  {"Shift+Ctrl+R", ID_ROTATE_RIGHT},
                                                  {"Shift+Ctrl+L", ID_ROTATE_LEFT},
                                                  {"Shift+Ctrl+U", ID_ROTATE_180},
                                                  {"Ctrl+Alt+Down", ID_ROTATE_180},
                                                  {"Shift+Ctrl+Right", ID_ROTATE_SLIGHTLY_RIGHT},
                                                  {"Shift+Ctrl+Left", ID_ROTATE_SLIGHTLY_LEFT},
                                                  {"Ctrl+K", ID_BACKGROUND_SET},
                                                  {"Ctrl+Alt+K", ID_BACKGROUND_FROM_FIELD},
                                                  {"Shift+Ctrl+K", ID_BACKGROUND_ON},
                                                  {"Shift+Alt+K", ID_BACKGROUND_OFF},
                                                  {"Ctrl+M", ID_MASK_SET},
                                                  {"Ctrl+Alt+M", ID_MASK_FROM_FIELD},
                                                  {"Shift+Ctrl+M", ID_MASK_ON},
                                                  {"Shift+Alt+M", ID_MASK_OFF},
                                                  {"Ctrl+Ins", ID_EDIT_COPY},
                                                  {"Shift+Ins", ID_EDIT_PASTE},
                                                  {"Ctrl+Z", ID_EDIT_UNDO},
                                                  {"Alt+Backspace", ID_EDIT_UNDO},
                                                  {"Shift+Ctrl+Z", ID_EDIT_REDO},
                                                  {"Ctrl+Alt+1", ID_CHROMA_VIEW_UNKEYED},
                                                  {"Ctrl+Alt+2", ID_CHROMA_VIEW_MATTE},
                                                  {"Ctrl+Alt+3", ID_CHROMA_VIEW_KEYED},
                                                  {"Ctrl+Alt+4", ID_CHROMA_VIEW_ON_BACKGROUND},
                                                  {"Ctrl+Alt+A", ID_CHROMA_AUTO_COMPUTE},
                                                  {"Ctrl+Alt+S", ID_CHROMA_SELECT_BACKGROUND},
                                                  {"Ctrl+Alt+B", ID_CHROMA_CLEAN_BACKGROUND},
                                                  {"Ctrl+Alt+F", ID_CHROMA_CLEAN_FOREGROUND},
                                                  {"Alt+PgDown", ID_CHROMA_ZOOM_IN},
                                                  {"Alt+PgUp", ID_CHROMA_ZOOM_OUT},
                                              }));

} // namespace

CGroupImagesFrame::CGroupImagesFrame(CTheDocument* document) : m_Document(document)
{
    m_View = new CGroupImagesView(document, this);
    setCentralWidget(m_View);
    AddCommandTarget(m_View);
    // Every image of the job until there is a choice of sets to show.
    m_View->SetMode(CGroupImagesView::ModeAll);

    // The import options float beside the images from the start.
    m_ImportPanel = new CImagesImportPanelDlg(*document);
    m_ImportPanelBar = new QDockWidget(m_ImportPanel->windowTitle(), this);
    m_ImportPanelBar->setObjectName(QString::number(CImagesImportPanelDlg::IDD));
    m_ImportPanelBar->setWidget(m_ImportPanel);
    addDockWidget(Qt::RightDockWidgetArea, m_ImportPanelBar);
    m_ImportPanelBar->setFloating(true);

    OnCommand(ID_IMPORT_FROM_DISK, [this] { OnImportFromDisk(); });
}

CGroupImagesFrame::~CGroupImagesFrame()
{
    // The dialog ends its run and leaves the document before the frame goes.
    delete m_FromDisk;
}

void CGroupImagesFrame::OnImportFromDisk()
{
    if (!m_FromDisk) {
        m_FromDisk = new CImagesFromDiskDlg(*m_Document, this);
        m_FromDisk->show();
        return;
    }
    m_FromDisk->setVisible(!m_FromDisk->isVisible());
}

void CGroupImagesFrame::OnActivateMode()
{
    m_View->SetActive(true);
    m_View->GetList().setFocus();
}

bool CGroupImagesFrame::OnDeactivateMode()
{
    m_View->SetActive(false);
    return true;
}

int CGroupImagesFrame::GetModeMenuId() const
{
    return IDR_MODE_IMAGES;
}
