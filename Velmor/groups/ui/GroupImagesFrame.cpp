/*
 * Builds the window of the images mode and links its parts. The menu and the shortcuts are
 * registered while the program's static objects are initialised, both under the id that the frame
 * later returns as its menu id. The constructor then creates the tool bar, the docked panels and
 * the splitter, and restores the saved layout once they all exist. A choice in the folder tree
 * comes back to the frame through the owner's OnShow methods, which turn it into a mode of the
 * thumbnail view. Commands go to the frame's own handlers, the registered targets or, for delete
 * and rename, the two panes.
 */
#include "Velmor/groups/ui/GroupImagesFrame.h"

#include "EventDispatch.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/images/ImageCorrectResources.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ui/ImageCorrectDlg.h"
#include "Velmor/images/ui/ImagesFromDiskDlg.h"
#include "Velmor/images/ui/ImagesFromHotDlg.h"
#include "Velmor/images/ui/ImagesImportPanelDlg.h"
#include "Velmor/images/ui/LibraryItemReport.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/ToolWindows.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/document/JobSubjects.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QToolBar>

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

// The text after a tab names a key that kKeys binds, so a changed shortcut has to be changed in
// both places. A single & marks the letter to press and && shows one ampersand: "Select crop &&
// &scale image tool" reads "Select crop & scale image tool" with the s as its letter.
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
        Popup("Ad&just",
              {
                  Item(ID_FOCUS_SIZE, "&Size\tCtrl+W"),
                  Item(ID_FOCUS_X_OFFSET, "&X Offset\tCtrl+X"),
                  Item(ID_FOCUS_Y_OFFSET, "&Y Offset\tCtrl+Y"),
                  Separator(),
                  Item(ID_FOCUS_INTENSITY, "&Intensity\tCtrl+I"),
                  Item(ID_FOCUS_CONTRAST, "&Contrast\tCtrl+C"),
                  Item(ID_FOCUS_SATURATION, "Sat&uration\tCtrl+U"),
                  Separator(),
                  Item(ID_FOCUS_RED_CYAN, "&Red/Cyan\tCtrl+R"),
                  Item(ID_FOCUS_GREEN_MAGENTA, "&Green/Magenta\tCtrl+G"),
                  Item(ID_FOCUS_BLUE_YELLOW, "&Blue/Yellow\tCtrl+B"),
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

// The variable exists so that its initialiser runs the registration; nothing reads it afterwards.
// Ctrl+C, Ctrl+X and Ctrl+Y focus adjustment fields in this mode, which is why copy and paste sit
// on Ctrl+Ins and Shift+Ins and redo on Shift+Ctrl+Z. A command may have several keys, as
// ID_ROTATE_180 and ID_EDIT_UNDO have, but a key may stand here for one command only.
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
                                                  {"Alt+Shift+F", ID_VIEW_FILENAMES},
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
                                                  {"Alt+Home", ID_CHROMA_ZOOM_RESET},
                                                  {"Alt+Left", ID_CHROMA_PAN_LEFT},
                                                  {"Alt+Right", ID_CHROMA_PAN_RIGHT},
                                                  {"Alt+Up", ID_CHROMA_PAN_UP},
                                                  {"Alt+Down", ID_CHROMA_PAN_DOWN},
                                                  {"Ctrl+Alt+Num+-", ID_CHROMA_SAMPLE_CLICK},
                                                  {"Ctrl+Alt+Num+*", ID_CHROMA_SAMPLE_MARQUEE},
                                                  {"Ctrl+Alt+Num++", ID_CHROMA_SAMPLE_CONTINUOUS},
                                                  {"Ctrl+W", ID_FOCUS_SIZE},
                                                  {"Ctrl+X", ID_FOCUS_X_OFFSET},
                                                  {"Ctrl+Y", ID_FOCUS_Y_OFFSET},
                                                  {"Ctrl+I", ID_FOCUS_INTENSITY},
                                                  {"Ctrl+C", ID_FOCUS_CONTRAST},
                                                  {"Ctrl+U", ID_FOCUS_SATURATION},
                                                  {"Ctrl+R", ID_FOCUS_RED_CYAN},
                                                  {"Ctrl+G", ID_FOCUS_GREEN_MAGENTA},
                                                  {"Ctrl+B", ID_FOCUS_BLUE_YELLOW},
                                              }));

// The layout is stored and looked up under these two section names, so a renamed section no longer
// finds the sizes a user has saved.
constexpr const char* kBarsSection = "Images Frame\\Bars\\";
constexpr const char* kSplitSection = "Images Frame\\Split\\";
constexpr int kFirstPaneId = 0xE900;
constexpr int kToolBarId = 59392;
// Written in decimal as the dock's object name, "162", and so part of what a saved layout refers
// to.
constexpr int kCorrectionsBarId = 162;

} // namespace

// The order of the steps matters: the docks and panes come first, then the layout is restored onto
// them, then the commands are linked to the finished widgets. The widgets are held by plain
// pointers because Qt's parents own them; the frame itself deletes just the disk import dialog.
CGroupImagesFrame::CGroupImagesFrame(CTheDocument* document)
    : CTheDocumentUser(document),
      m_LibraryReport(document ? std::make_unique<CLibraryItemReport>(*document) : nullptr)
{
    // Subscribes to the application's events, from which OnEvent gets its idle time. Without an
    // application object the frame still works, but its tool bar is then refreshed on activation
    // only.
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    CreateToolBar(kToolBarId, {
                                  {ID_FILE_NEW, "New"},
                                  {ID_FILE_OPEN, "Open"},
                                  {ID_FILE_SAVE, "Save"},
                                  {0, nullptr},
                                  {ID_FOLDER_NEW, "New Folder"},
                                  {0, nullptr},
                                  {ID_IMPORT_FROM_DISK, "Import from Disk"},
                                  {0, nullptr},
                                  {ID_EDIT_IMAGE, "Edit Image"},
                                  {0, nullptr},
                                  {ID_TOOL_NONE, "No Tool"},
                                  {ID_TOOL_CROP_SCALE, "Crop && Scale"},
                                  {ID_TOOL_CHROMA_KEY, "Chroma Key"},
                              });

    // The Image Corrections bar docks on the left only.
    m_CorrectionsBar =
        new QDockWidget(QString::fromStdString(LoadString(IDS_IMAGE_CORRECTIONS)), this);
    // QMainWindow recognises a dock in a saved state by its object name, so each dock needs a name
    // that is unique in the frame and stays the same between runs.
    m_CorrectionsBar->setObjectName(QString::number(kCorrectionsBarId));
    m_CorrectionsBar->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_CorrectBar = new CImageCorrectDlg(document, m_CorrectionsBar);
    m_CorrectionsBar->setWidget(m_CorrectBar);
    addDockWidget(Qt::LeftDockWidgetArea, m_CorrectionsBar);

    // The import options float beside the images, hidden until asked for.
    m_ImportPanel = new CImagesImportPanelDlg(*document);
    // The panel is made without a parent, and its title is read before it goes into the dock. From
    // setWidget on the dock is its parent and deletes it.
    m_ImportPanelBar = new QDockWidget(m_ImportPanel->windowTitle(), this);
    m_ImportPanelBar->setObjectName(QString::number(CImagesImportPanelDlg::IDD));
    m_ImportPanelBar->setWidget(m_ImportPanel);
    // With no area allowed the user cannot dock the panel. addDockWidget still wants an area to
    // attach the dock to the main window, so the right one is named there, and setFloating takes
    // the panel out of it at once.
    m_ImportPanelBar->setAllowedAreas(Qt::NoDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_ImportPanelBar);
    m_ImportPanelBar->setFloating(true);
    m_ImportPanelBar->hide();

    // One row with two columns. The tree gets the frame as its owner, the receiver of its
    // selections, and not as its Qt parent; both panes are made without a parent and handed over
    // with SetPane.
    m_Splitter = new CMySplitterWnd(1, 2, this, kFirstPaneId);
    m_Folders = new CGroupImagesFoldersView(document, this);
    m_View = new CGroupImagesView(document);
    m_Splitter->SetPane(0, 0, m_Folders);
    m_Splitter->SetPane(0, 1, m_View);
    setCentralWidget(m_Splitter);

    // Has to follow the creation of the docks and the splitter: Qt restores the state of docks
    // that exist already and cannot place one that is added later. The floating and hidden state
    // set above is therefore just the starting point.
    RestoreLayout(kBarsSection, {{m_Splitter, kSplitSection}});

    // The hot source works while its dialog is hidden.
    m_FromHot = new CImagesFromHotDlg(*document, this);
    // Created together with the frame, unlike the disk import dialog, which waits for its first
    // command, because it has to be there before anyone opens it.
    m_FromHot->hide();

    // Lets the tree, the thumbnails and the corrections panel take part in handling the mode's
    // commands beside the handlers registered below. ID_DELETE and ID_RENAME do not depend on
    // this, as OnCmdMsg sends them to the panes itself.
    AddCommandTarget(m_Folders);
    AddCommandTarget(m_View);
    AddCommandTarget(m_CorrectBar);
    OnCommand(ID_IMPORT_FROM_DISK, [this] { OnImportFromDisk(); });
    // The check mark is worked out from the dialog's visibility at each update and not kept as a
    // flag, so it is also right after the user closes the dialog by its own button. Before the
    // first import the pointer is null and the item is unchecked.
    OnUpdateCommand(ID_IMPORT_FROM_DISK,
                    [this](ui::CCmdUI& ui) { ui.SetCheck(m_FromDisk && m_FromDisk->isVisible()); });
    OnCommand(ID_IMPORT_FROM_HOT_SOURCE, [this] {
        if (m_FromHot)
            ToggleToolWindow(*m_FromHot);
    });
    OnUpdateCommand(ID_IMPORT_FROM_HOT_SOURCE, [this](ui::CCmdUI& ui) {
        ui.Enable(m_FromHot != nullptr);
        ui.SetCheck(m_FromHot && m_FromHot->isVisible());
    });
}

// The body runs before Qt deletes the child widgets, so SaveLayout still finds the splitter and
// the docks. Deleting the dialog here also takes it off the frame's list of children, so Qt does
// not delete it a second time; when the command was never used the pointer is null and the delete
// does nothing.
CGroupImagesFrame::~CGroupImagesFrame()
{
    // The layout is kept before the dialog goes.
    SaveLayout();
    // From here on no idle event can reach OnEvent, which would use the tool bar of a frame that
    // is being taken apart.
    UnadviseAll();
    // The dialog ends its run and leaves the document before the frame goes.
    delete m_FromDisk;
}

// The parameter has no name because the frame has a single splitter and uses m_Splitter for it.
void CGroupImagesFrame::SetDefaultPaneSizes(CMySplitterWnd&)
{
    // Turns 50 horizontal dialog units into pixels, one unit being a quarter of the font's base
    // width. Multiplying first keeps the precision: a base width of 7 gives 350 / 4 = 87 pixels,
    // while 7 / 4 taken first would round to 1 and give 50.
    const int minimum = 50 * DialogBaseUnits(QApplication::font()).width() / 4;
    // The tree gets a third of the frame, so 400 of 1200 pixels, and neither column is to go below
    // the common minimum.
    m_Splitter->SetColumnInfo(0, width() / 3, minimum);
    m_Splitter->SetColumnInfo(1, 0, minimum);
}

// The update query that greys a menu item takes the same way as the command itself, so the state
// shown and the action come from the same panes.
bool CGroupImagesFrame::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    // The tree deletes and renames folders while it has the focus; the
    // thumbnails delete images while theirs has it.
    if (id == ID_DELETE || id == ID_RENAME)
        return OfferToEveryPane(id, code, ui, {m_Folders, m_View});
    return CChildFrame::OnCmdMsg(id, code, ui);
}

std::int32_t CGroupImagesFrame::OnEvent(EventSource*, const Event& event)
{
    // Dispatch calls the handler for an IdleTimeEvent and passes over other events. An inactive
    // frame skips the work, since OnActivateMode refreshes the bar when the mode comes back.
    Dispatch<IdleTimeEvent>(event, [this](const IdleTimeEvent&) {
        if (IsActive())
            UpdateToolBar();
    });
    return 0;
}

void CGroupImagesFrame::OnImportFromDisk()
{
    // The dialog is kept after it is hidden, so a later command shows the same one again with the
    // state it had. The frame is passed as its parent, yet the destructor deletes it earlier.
    if (!m_FromDisk)
        m_FromDisk = new CImagesFromDiskDlg(*GetDocument(), this);
    ToggleToolWindow(*m_FromDisk);
}

void CGroupImagesFrame::OnShowAllSubjects()
{
    // SetMode refills the thumbnails at once, so this and the next three methods need no separate
    // refresh.
    m_View->SetMode(CGroupImagesView::ModeAll);
}

void CGroupImagesFrame::OnShowUnallocatedSubjects()
{
    m_View->SetMode(CGroupImagesView::ModeUngrouped);
}

void CGroupImagesFrame::OnShowFoldersRoot()
{
    m_View->SetMode(CGroupImagesView::ModeNone);
}

void CGroupImagesFrame::OnShowFolder(const std::string& folder)
{
    // An empty id means there is no group to show. It must not go on to ModeGroup, where the view
    // would ask the document for a group with an empty id, so the thumbnails are emptied instead.
    const std::string group = GetDocument()->Subjects().GetFolderGroup(folder);
    if (group.empty())
        m_View->SetMode(CGroupImagesView::ModeNone);
    else
        m_View->SetMode(CGroupImagesView::ModeGroup, group);
}

void CGroupImagesFrame::OnActivateMode()
{
    // A frame that stands alone is its own top window; the title is then left as it is.
    if (QWidget* top = window(); top && top != this)
        top->setWindowTitle(QString::fromStdString(GetDocument()->GetTitleText()));
    m_View->SetActive(true);
    // With the focus in the thumbnails, keys such as Del concern the images and not the folder
    // tree as soon as the mode opens.
    m_View->GetList().setFocus();
    // Brings the buttons up to date at once instead of at the next idle event.
    UpdateToolBar();
}

// The mode can always be left: nothing here asks the user or refuses.
bool CGroupImagesFrame::OnDeactivateMode()
{
    m_View->SetActive(false);
    return true;
}

int CGroupImagesFrame::GetModeMenuId() const
{
    // The same id under which kMenu and kKeys are registered; it is what ties them to this frame.
    return IDR_MODE_IMAGES;
}
