/*
 * Offers the design library's templates as a button list and previews the one picked. The radios
 * set the application's filter option and the combo sets the job's template folder; FillTemplates
 * reads those two stored values, not the controls, so they must be written before each refill. A
 * picked button goes through OnButtonSelected to the preview and to m_Chosen, which the caller
 * reads after OK. The filter option and the folder are written at once, so Cancel does not take
 * them back.
 */
#include "Velmor/groups/ui/GroupDesignDlg.h"

#include "Velmor/designer/DesignFile.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/render/Render.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "platform/com/VariantChangeType.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

using namespace mzrImage;

namespace {

// Passes width and height, not the right and bottom edges: QRect counts its right and bottom as
// part of the rectangle, while Rect leaves them out.
QRect ToQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

constexpr int kTemplatesMinimumWidth = 340;

// Keeps the control's number both as the object name and as a property, so the widget can be found
// by either.
void SetItemId(QWidget* widget, int id)
{
    widget->setObjectName(QString::number(id));
    widget->setProperty("dlgItemId", id);
}

} // namespace

// --- the preview

CGroupDesignDlg::CPreviewCtl::CPreviewCtl(CTheDocument* document, QWidget* parent)
    : COwnerCtl(nullptr, parent, IDC_PREVIEW), m_Document(document)
{
    // Qt no longer clears the background before a paint, so OnDraw has to fill the face itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGroupDesignDlg::CPreviewCtl::SetComposite(ComPtr<IImage> composite)
{
    m_Composite = std::move(composite);
    Invalidate();
}

// A relative size is a fraction of the client: 0.5 by 1 in 200 by 200 gives 100 by 200, at left
// 50. Other units are scaled evenly by the tighter side: 20 by 10 in the same client has scales 10
// and 20, takes 10, and gives 200 by 100, at top 50.
Rect CGroupDesignDlg::CPreviewCtl::PageRect(const FrameSize& page, const Rect& client)
{
    const double cw = client.Width(), ch = client.Height();
    // Also keeps the divisions below from dividing by zero. OnDraw takes the empty rectangle as
    // nothing to draw.
    if (page.width == 0 || page.height == 0 || cw <= 0 || ch <= 0)
        return {};
    double w = 0, h = 0;
    if (page.unit == UnitRelative) {
        w = page.width * cw;
        h = page.height * ch;
    } else {
        const double scale = std::min(cw / page.width, ch / page.height);
        w = page.width * scale;
        h = page.height * scale;
    }
    const auto iw = std::int32_t(std::abs(w)), ih = std::int32_t(std::abs(h));
    const std::int32_t left = client.left + (client.Width() - iw) / 2;
    const std::int32_t top = client.top + (client.Height() - ih) / 2;
    return {left, top, left + iw, top + ih};
}

void CGroupDesignDlg::CPreviewCtl::OnDraw(QPainter* painter, const Rect& client, const Rect& draw)
{
    // The page is composed off screen and copied in one go. The size is at least 1 by 1 because a
    // QImage without area cannot be painted on.
    QImage off(std::max(1, client.Width()), std::max(1, client.Height()), QImage::Format_RGB32);
    off.fill(palette().color(QPalette::Button));
    if (m_Composite) {
        // The painter lives inside the try block, so an exception ends it before the handler fills
        // the image again and wipes a half drawn page.
        try {
            QPainter dc(&off);
            const FrameSize size = m_Composite->GetSize();
            const Rect page = PageRect(size, Rect{0, 0, client.Width(), client.Height()});
            if (!page.IsRectEmpty()) {
                dc.fillRect(ToQRect(page), Qt::white);
                const TMzrFrame frame(size.unit, size.width / 2, size.height / 2, size.width,
                                      size.height);
                RenderTarget target(page, page);
                target.mapping.FitFrame(frame, page);
                CompositePage composite(m_Composite, IcmJob{m_Document});
                composite.Render(&dc, RenderPage::KindScreen, target, frame, FrameList(frame), 0,
                                 0);
                dc.setPen(QColor(0x80, 0x80, 0x80));
                dc.setBrush(Qt::NoBrush);
                // The grey line runs just outside the page. For a page from 0 to 200 it lies at -1
                // and 200, so it is cut off on the sides where the page fills the client.
                dc.drawRect(page.left - 1, page.top - 1, page.Width() + 1, page.Height() + 1);
            }
        } catch (...) {
            // A template the engine cannot draw leaves the face empty.
            off.fill(palette().color(QPalette::Button));
        }
    }
    painter->drawImage(QPoint(client.left, client.top), off, ToQRect(draw).translated(0, 0));
}

// --- the dialog

CGroupDesignDlg::CGroupDesignDlg(CTheDocument* document, const std::string& currentDesign,
                                 QWidget* parent)
    : QDialog(parent), m_Document(document), m_Chosen(currentDesign)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Group Page Templates"));
    QFont face(QString::fromUtf8(GetUIFontFace()));
    face.setPointSize(8);
    setFont(face);

    auto* label = new QLabel(QStringLiteral("T&emplates:"), this);
    SetItemId(label, IDC_TEMPLATES_LABEL);
    m_All = new QRadioButton(QStringLiteral("&all"), this);
    SetItemId(m_All, IDC_ALL);
    m_InFolder = new QRadioButton(QStringLiteral("&folder"), this);
    SetItemId(m_InFolder, IDC_IN_FOLDER);
    m_Folder = new QComboBox(this);
    SetItemId(m_Folder, IDC_FOLDER);
    m_Templates = new CButtonListCtrl(this, this);
    m_Templates->SetDlgCtrlID(IDC_TEMPLATES);
    SetItemId(m_Templates, IDC_TEMPLATES);
    m_Templates->setWindowTitle(QStringLiteral("Pages"));
    m_Templates->setMinimumSize(kTemplatesMinimumWidth, 260);
    label->setBuddy(m_Templates);
    m_Preview = new CPreviewCtl(document, this);
    SetItemId(m_Preview, IDC_PREVIEW);
    m_Preview->setWindowTitle(QStringLiteral("Pages"));
    m_Preview->setMinimumSize(260, 260);
    // The template files that could not be read are named, not left out
    // without a word.
    m_Unreadable = new QLabel(this);
    m_Unreadable->setObjectName(QStringLiteral("unreadableTemplates"));
    m_Unreadable->setWordWrap(true);
    m_Unreadable->setTextFormat(Qt::PlainText);
    m_Unreadable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ShowUnreadable();
    auto* saveDefault = new QPushButton(QStringLiteral("Save as &Default"), this);
    SetItemId(saveDefault, IDC_SAVE_AS_DEFAULT);
    saveDefault->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_All, 0, 1);
    layout->addWidget(m_InFolder, 0, 2);
    layout->addWidget(m_Folder, 0, 3);
    layout->addWidget(m_Templates, 1, 0, 1, 4);
    layout->addWidget(m_Preview, 1, 4);
    layout->addWidget(m_Unreadable, 2, 0, 1, 5);
    layout->addWidget(buttons, 3, 0, 1, 5);
    layout->setColumnStretch(3, 1);
    layout->setColumnStretch(4, 1);

    // Filled before the handlers are connected: setting up tells nobody.
    FillFolders();
    const auto listed = m_FolderIndex.find(m_Document->GetTemplateFolder());
    // Index -1 shows no folder when the job's template folder is not in the library's list.
    m_Folder->setCurrentIndex(listed == m_FolderIndex.end() ? -1 : listed->second);
    (CAppOptions::Instance().m_FilterTemplates ? m_InFolder : m_All)->setChecked(true);
    // clicked comes from the user's clicks and not from setChecked, so the handlers can be
    // connected without a first call.
    connect(m_All, &QRadioButton::clicked, this, [this] { OnRadio(); });
    connect(m_InFolder, &QRadioButton::clicked, this, [this] { OnRadio(); });
    connect(m_Folder, &QComboBox::currentIndexChanged, this,
            [this](int index) { OnFolderChanged(index); });
    // Makes the first fill of the list and sets the combo's enabled state to match the radio.
    OnRadio();
    // The preview goes by name, so the design handed in shows even when the current folder filter
    // leaves it out of the list.
    if (!m_Chosen.empty())
        Preview(m_Chosen);
}

CGroupDesignDlg::~CGroupDesignDlg() = default;

void CGroupDesignDlg::FillFolders()
{
    // The first item added to an empty combo becomes current by itself. Blocking the signal keeps
    // that from looking like a folder picked by the user once OnFolderChanged is connected.
    const QSignalBlocker blocker(m_Folder);
    m_FolderIndex.clear();
    m_Folder->clear();
    DesignLibrary& library = GetDesignLibrary();
    // An empty name both starts the walk and marks its end.
    for (std::string folder = library.GetNextFolder(""); !folder.empty();
         folder = library.GetNextFolder(folder)) {
        // a/b/c lists a, a/b and a/b/c.
        for (std::size_t cut = folder.find('/');; cut = folder.find('/', cut + 1)) {
            // In the last round cut is npos and substr returns the whole path, so the folder
            // itself is entered before the loop stops.
            const std::string part = folder.substr(0, cut);
            if (!m_FolderIndex.contains(part)) {
                // The count before adding is the index the new item gets, so the map entry has to
                // come before addItem. Parents shared by several folders are listed once.
                m_FolderIndex.emplace(part, m_Folder->count());
                m_Folder->addItem(QString::fromStdString(part));
            }
            if (cut == std::string::npos)
                break;
        }
    }
    m_Folder->setCurrentIndex(-1);
    m_Folder->setEnabled(m_Folder->count() > 1);
}

void CGroupDesignDlg::ShowUnreadable()
{
    // Keeps the notice short: seven unreadable files give five lines and "(2 more)".
    constexpr std::size_t kShown = 5;
    const std::vector<std::string> files = GetUnreadableDesignFiles();
    QStringList lines;
    for (std::size_t i = 0; i < files.size() && i < kShown; ++i)
        lines.push_back(
            QString::fromStdString(CannotOpenTemplateText(files[i], NotATemplateText())));
    if (files.size() > kShown)
        lines.push_back(QStringLiteral("(%1 more)").arg(files.size() - kShown));
    m_Unreadable->setText(lines.join(QLatin1Char('\n')));
    m_Unreadable->setVisible(!files.empty());
}

// Rebuilds the list from the stored filter and folder. m_Chosen is left alone, so its button is
// marked again if the new list has it.
void CGroupDesignDlg::FillTemplates()
{
    m_Templates->RemoveAllButtons();
    DesignLibrary& library = GetDesignLibrary();
    const auto add = [&](const std::string& name) {
        const std::int32_t row = m_Templates->AddButton(name, name == m_Chosen);
        m_Templates->SetItemText(row, 0, library.GetDescription(name).c_str());
    };
    if (CAppOptions::Instance().m_FilterTemplates) {
        // The root first, then each folder down to the job's.
        const std::string& target = m_Document->GetTemplateFolder();
        // For a/b the list becomes "", a and a/b. An empty target skips the loop, which would
        // otherwise add the root a second time and show its templates twice.
        std::vector<std::string> folders{""};
        for (std::size_t cut = target.find('/'); !target.empty(); cut = target.find('/', cut + 1)) {
            folders.push_back(target.substr(0, cut));
            if (cut == std::string::npos)
                break;
        }
        // Takes only the folders on this path, so templates in sibling folders and in those below
        // the target do not appear.
        for (const std::string& folder : folders)
            for (DesignCursor at = library.BeginInFolder(folder); at.valid; at = library.Next(at))
                add(at.GetName());
    } else {
        for (DesignCursor at = library.Begin(1); at.valid; at = library.Next(at))
            add(at.GetName());
    }
    // The width is measured from the rows, so this has to follow the fill.
    FitTemplatesWidth();
    m_Templates->viewport()->update();
}

void CGroupDesignDlg::FitTemplatesWidth()
{
    // As wide as the longest name, up to half the screen; a longer one shows
    // whole in its title tip.
    std::int32_t widest = 0;
    for (std::int32_t row = 0; row < m_Templates->GetRowCount(); ++row)
        widest = std::max(widest, m_Templates->GetCellExtent(row, 0).cx);
    // Room for the frame on both sides and a vertical scroll bar, so that the bar does not cover
    // the longest name.
    const int chrome = 2 * m_Templates->frameWidth() +
                       m_Templates->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    const QScreen* screen = this->screen();
    // The cap must not fall below the minimum, as std::clamp requires. A screen 1920 wide gives
    // 960; one 600 wide would give 300 and is raised to 340. Without a screen the cap is 640.
    const int cap =
        std::max(kTemplatesMinimumWidth, screen ? screen->availableGeometry().width() / 2 : 640);
    m_Templates->setMinimumWidth(std::clamp(widest + chrome, kTemplatesMinimumWidth, cap));
}

std::vector<std::string> CGroupDesignDlg::GetTemplateNames() const
{
    std::vector<std::string> names;
    for (std::int32_t row = 0; row < m_Templates->GetRowCount(); ++row) {
        Variant text;
        // A row whose data does not convert to a string is passed over, so the result can be
        // shorter than the list.
        if (SUCCEEDED(VariantChangeType(text, m_Templates->GetRowData(row), 0, VT_BSTR)))
            names.push_back(text.bstrVal().ToUtf8());
    }
    return names;
}

void CGroupDesignDlg::OnRadio()
{
    const bool inFolder = m_InFolder->isChecked();
    // Must be stored before FillTemplates, which looks at the option and not at the radio.
    CAppOptions::Instance().m_FilterTemplates = inFolder;
    m_Folder->setEnabled(inFolder);
    FillTemplates();
}

void CGroupDesignDlg::OnFolderChanged(int index)
{
    // Index -1 means no current item and must not be written to the job as a folder.
    if (index < 0)
        return;
    // Each combo item holds the full path, so its text can be stored as it is. FillTemplates then
    // reads it back from the document.
    m_Document->SetTemplateFolder(m_Folder->itemText(index).toStdString());
    FillTemplates();
}

void CGroupDesignDlg::OnButtonSelected(CButtonListCtrl*, const std::string& name)
{
    // Emptying the list for a refill keeps the choice made.
    if (name.empty())
        return;
    Preview(name);
    m_Chosen = name;
}

void CGroupDesignDlg::OnDblClick(CButtonListCtrl*)
{
    // Calls the base class directly, so the job's template folder stays as it is here, unlike with
    // OK.
    QDialog::accept();
}

void CGroupDesignDlg::accept()
{
    // With "folder" checked there is nothing left to store, as OnFolderChanged has already set the
    // folder.
    if (m_All->isChecked())
        m_Document->SetTemplateFolder("");
    QDialog::accept();
}

void CGroupDesignDlg::Preview(const std::string& name)
{
    // Cleared first, so an unknown name or a failed load leaves an empty face and not the template
    // shown before.
    m_Preview->SetComposite(nullptr);
    try {
        DesignLibrary& library = GetDesignLibrary();
        if (!name.empty() && library.HasDesign(name))
            m_Preview->SetComposite(library.GetDesignObject(name, true, false).as<IImage>());
    } catch (...) {
        // A template that cannot be opened shows no preview.
    }
}
