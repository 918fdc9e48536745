#include "Velmor/images/ui/ImagesImportPanelDlg.h"

#include "EventDispatch.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

CImagesImportPanelDlg::CImagesImportPanelDlg(CTheDocument& document, QWidget* parent)
    : QWidget(parent), m_Doc(document)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Images Import Options Panel"));
    m_Pause = Named(new QCheckBox(QStringLiteral("&Pause importing"), this), IDC_PAUSE);
    m_Follow = Named(new QCheckBox(QStringLiteral("&Follow imported images"), this), IDC_FOLLOW);
    m_Incoming = Named(
        new QGroupBox(
            QStringLiteral("Incoming images (for files with sequentially numbered images)"), this),
        IDC_INCOMING);
    m_Reverse = Named(new QCheckBox(QStringLiteral("Re&verse order"), m_Incoming), IDC_REVERSE);
    m_ToEnd = Named(new QRadioButton(QStringLiteral("To &end"), m_Incoming), IDC_INSERT_END);
    m_Insert = Named(new QRadioButton(QStringLiteral("&Insert"), m_Incoming), IDC_INSERT);
    m_Replace = Named(new QRadioButton(QStringLiteral("&Replace"), m_Incoming), IDC_REPLACE);
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_ToEnd, ImportFlags::ToEnd);
    modes->addButton(m_Insert, ImportFlags::Insert);
    modes->addButton(m_Replace, ImportFlags::Replace);

    auto* group = new QVBoxLayout(m_Incoming);
    group->addWidget(m_Reverse);
    group->addWidget(m_ToEnd);
    group->addWidget(m_Insert);
    group->addWidget(m_Replace);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Pause);
    layout->addWidget(m_Follow);
    layout->addWidget(m_Incoming);
    layout->addStretch(1);

    const ImportFlags& flags = GetImportFlags();
    m_Pause->setChecked(flags.go == 0);
    m_Follow->setChecked(flags.follow != 0);
    m_Reverse->setChecked(flags.reverse != 0);
    const std::int32_t mode =
        flags.mode == ImportFlags::Insert || flags.mode == ImportFlags::Replace
            ? flags.mode
            : ImportFlags::ToEnd;
    modes->button(mode)->setChecked(true);

    connect(m_Pause, &QCheckBox::clicked, this, [this] { OnPause(); });
    connect(m_Follow, &QCheckBox::clicked, this, [this] { OnFollow(); });
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(m_Reverse), static_cast<QAbstractButton*>(m_ToEnd),
          static_cast<QAbstractButton*>(m_Insert), static_cast<QAbstractButton*>(m_Replace)})
        connect(button, &QAbstractButton::clicked, this, [this] { OnIncoming(); });

    UpdateControls();
    m_Doc.Advise(this);
}

CImagesImportPanelDlg::~CImagesImportPanelDlg()
{
    m_Doc.Unadvise(this);
}

std::int32_t CImagesImportPanelDlg::GetModeChoice() const
{
    if (m_Insert->isChecked())
        return ImportFlags::Insert;
    if (m_Replace->isChecked())
        return ImportFlags::Replace;
    return ImportFlags::ToEnd;
}

std::string CImagesImportPanelDlg::GetSingleSelection() const
{
    ImageSelectionRequestEvent request;
    m_Doc.FireDocumentEvent(request);
    return request.m_Answered && request.m_Kind == ImageSelectionRequestEvent::KindOne
               ? request.m_Id
               : std::string();
}

void CImagesImportPanelDlg::UpdateControls()
{
    const bool paused = m_Pause->isChecked();
    const bool sequential = m_Doc.IsOpen() && !m_Doc.IsReadOnly() && !m_Doc.HasIndexedImages();
    const bool incoming = paused && sequential;
    const bool single = incoming && !GetSingleSelection().empty();
    m_Incoming->setEnabled(incoming);
    m_Reverse->setEnabled(incoming);
    m_ToEnd->setEnabled(incoming);
    m_Insert->setEnabled(single);
    m_Replace->setEnabled(single);
}

void CImagesImportPanelDlg::OnPause()
{
    ImportFlags& flags = GetImportFlags();
    flags.go = flags.go ? 0 : 1;
    flags.reverse = m_Reverse->isChecked() ? 1 : 0;
    flags.mode = GetModeChoice();
    if (flags.mode == ImportFlags::Insert || flags.mode == ImportFlags::Replace) {
        // Going on from the one selected image; without one the place stays.
        const std::string id = GetSingleSelection();
        if (!id.empty())
            flags.position = m_Doc.Images().GetImageNumber(id) - 1;
    }
    UpdateControls();
    m_Doc.FireDocumentEvent(ImageImportGoEvent(m_Pause->isChecked() ? 1 : 0));
}

void CImagesImportPanelDlg::OnFollow()
{
    GetImportFlags().follow = m_Follow->isChecked() ? 1 : 0;
    UpdateControls();
}

void CImagesImportPanelDlg::OnIncoming()
{
    ImportFlags& flags = GetImportFlags();
    flags.reverse = m_Reverse->isChecked() ? 1 : 0;
    flags.mode = GetModeChoice();
    UpdateControls();
}

std::int32_t CImagesImportPanelDlg::OnEvent(EventSource*, const Event& event)
{
    Dispatch<FileNewEvent, FileOpenEvent, FileCloseEvent, PropertiesChangeEvent,
             ImageSelectionChangeEvent, ImageImportGoEvent>(
        event, [&](const FileNewEvent&) { UpdateControls(); },
        [&](const FileOpenEvent&) { UpdateControls(); },
        [&](const FileCloseEvent&) { UpdateControls(); },
        [&](const PropertiesChangeEvent&) { UpdateControls(); },
        [&](const ImageSelectionChangeEvent&) {
            if (!GetImportFlags().go)
                UpdateControls();
        },
        [&](const ImageImportGoEvent&) {
            m_Pause->setChecked(GetImportFlags().go == 0);
            UpdateControls();
        });
    return 0;
}
