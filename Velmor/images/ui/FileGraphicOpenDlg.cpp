/*
 * Adds a panel of graphics settings below Qt's file dialog and turns the result into a path. The
 * constructor fills the panel from the shared settings and the destructor writes it back, so a
 * caller that needs the new settings must let the dialog be destroyed first. The path is read
 * between DoModal and that destruction.
 */
#include "Velmor/images/ui/FileGraphicOpenDlg.h"

#include "Velmor/images/DiskImportStrings.h"
#include "Velmor/images/LibrarySettings.h"
#include "Velmor/shell/FileDialogStrings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ui/QtModalQuestions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

CFileGraphicOpenDlg::CFileGraphicOpenDlg(const std::string& title, const std::string& initialFolder,
                                         QWidget* parent)
    : QFileDialog(parent, QString::fromStdString(title), QString::fromStdString(initialFolder))
{
    // Only Qt's own dialog takes the panel.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    setNameFilters(QtNameFilters(Filter()));

    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    m_Reference = new QCheckBox(
        QStringLiteral(
            "For graphic files open as a &reference only, when printing access &original file"),
        panel);
    m_Reference->setObjectName(QString::number(IDC_REFERENCE));
    m_KeepPath = new QRadioButton(QStringLiteral("&Remember the actual path of the file"), panel);
    m_KeepPath->setObjectName(QString::number(IDC_KEEP_PATH));
    m_DiscardPath = new QRadioButton(
        QStringLiteral("&Discard the path and search for the file when required"), panel);
    m_DiscardPath->setObjectName(QString::number(IDC_DISCARD_PATH));
    // The group makes the two path choices exclude each other, so reading m_KeepPath alone tells
    // which one is set.
    auto* group = new QButtonGroup(panel);
    group->addButton(m_KeepPath);
    group->addButton(m_DiscardPath);
    m_Hint = new QLabel(
        QStringLiteral(
            "(set the search path(s) for files in File, Options, Paths, Graphics or Images)"),
        panel);
    m_Hint->setObjectName(QString::number(IDC_SEARCH_HINT));
    column->addWidget(m_Reference);
    column->addWidget(m_KeepPath);
    column->addWidget(m_DiscardPath);
    column->addWidget(m_Hint);
    // The panel goes in a new last row across all columns of Qt's own grid; with another kind of
    // layout it is simply appended.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
    else if (layout())
        layout()->addWidget(panel);

    const LibrarySettings& settings = GetGraphicsSettings();
    m_Reference->setChecked(settings.reference);
    (settings.keepPath ? m_KeepPath : m_DiscardPath)->setChecked(true);
    // Connected after the box got its first state, so the explicit call below is what sets the
    // controls at the start.
    connect(m_Reference, &QCheckBox::toggled, this, [this] { UpdatePanel(); });
    UpdatePanel();
}

CFileGraphicOpenDlg::~CFileGraphicOpenDlg()
{
    // The controls are children of the dialog and are deleted after this body, so they can still
    // be read here.
    LibrarySettings& settings = GetGraphicsSettings();
    settings.reference = m_Reference->isChecked();
    settings.keepPath = m_KeepPath->isChecked();
}

std::string CFileGraphicOpenDlg::Filter()
{
    return GraphicFileFilter();
}

void CFileGraphicOpenDlg::UpdatePanel()
{
    // The path choice and its hint matter just for a reference, so they follow the box; their
    // checked state is kept while disabled.
    const bool on = m_Reference->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(m_KeepPath),
                             static_cast<QWidget*>(m_DiscardPath), static_cast<QWidget*>(m_Hint)})
        control->setEnabled(on);
}

int CFileGraphicOpenDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

std::string CFileGraphicOpenDlg::GetPathName() const
{
    const QStringList files = selectedFiles();
    // A selection can exist in a cancelled dialog too, so the result is checked as well.
    return result() == QDialog::Accepted && !files.isEmpty() ? files.front().toStdString()
                                                             : std::string();
}
