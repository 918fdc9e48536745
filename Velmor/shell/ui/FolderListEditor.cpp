#include "Velmor/shell/ui/FolderListEditor.h"

#include "Velmor/controls/GridCtrl.h"
#include "platform/ui/ui/DialogBaseUnits.h"
#include "ShellFunctions.h"

#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr std::int32_t kTextColumn = 1;
constexpr std::uint32_t kCellFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;

QPushButton* MakeButton(QWidget* parent, int id, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

} // namespace

CFolderListEditor::CFolderListEditor(const Ids& ids, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_Grid = new CGridCtrl(this);
    m_Grid->setObjectName(QString::number(ids.grid));
    m_Grid->SetDlgCtrlID(ids.grid);
    m_Grid->SetOwner(this);
    layout->addWidget(m_Grid, 0, 0, 1, 4);

    m_Up = MakeButton(this, ids.up, QString());
    m_Up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    m_Down = MakeButton(this, ids.down, QString());
    m_Down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(m_Up);
    arrows->addWidget(m_Down);
    arrows->addStretch(1);
    layout->addLayout(arrows, 0, 4);
    m_New = MakeButton(this, ids.newRow, QStringLiteral("&New"));
    m_Remove = MakeButton(this, ids.remove, QStringLiteral("&Remove"));
    layout->addWidget(m_New, 1, 0);
    layout->addWidget(m_Remove, 1, 1);
    if (ids.browse) {
        m_Browse = MakeButton(this, ids.browse, QStringLiteral("..."));
        layout->addWidget(m_Browse, 1, 2);
        connect(m_Browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    }
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(0, 1);
    connect(m_New, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_Remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_Up, &QPushButton::clicked, this, [this] { OnUp(); });
    connect(m_Down, &QPushButton::clicked, this, [this] { OnDown(); });

    CGridCtrl& grid = *m_Grid;
    grid.SetEditable(true);
    grid.SetListMode(true);
    grid.SetSingleSelection(true);
    grid.SetColumnResize(false);
    grid.SetSortOnHeadingClick(false);
    grid.SetTypingStartsEditing(true);
    grid.SetEditOnFirstClick(true);
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(0);
    grid.SetFixedColumnCount(1);
    const QSize base = DialogBaseUnits(QApplication::font());
    grid.SetColumnWidth(0, std::int32_t(base.width() * 6.5 / 4));
    grid.SetStretchColumn(kTextColumn);
    UpdateButtons();
}

CFolderListEditor::~CFolderListEditor()
{
    m_Grid->SetOwner(nullptr);
}

QPushButton* CFolderListEditor::Button(int id) const
{
    for (QPushButton* button : {m_New, m_Remove, m_Up, m_Down, m_Browse})
        if (button && button->objectName() == QString::number(id))
            return button;
    return nullptr;
}

void CFolderListEditor::AppendRow(const std::string& text)
{
    const std::int32_t row = m_Grid->InsertRow("");
    if (row < 0)
        return;
    m_Grid->SetItemText(row, kTextColumn, text.c_str());
    m_Grid->SetItemFormat(row, kTextColumn, kCellFormat);
}

void CFolderListEditor::SetTexts(const std::vector<std::string>& texts)
{
    const bool redraw = m_Grid->SetRedraw(false);
    m_Grid->DeleteNonFixedRows();
    for (const std::string& text : texts)
        AppendRow(text);
    m_Grid->SetRedraw(redraw, true);
    m_Grid->ApplyStretch();
    UpdateButtons();
}

std::vector<std::string> CFolderListEditor::Texts() const
{
    m_Grid->EndEditing();
    std::vector<std::string> texts;
    for (std::int32_t row = 0; row < m_Grid->GetRowCount(); ++row)
        texts.push_back(m_Grid->GetItemText(row, kTextColumn));
    return texts;
}

int CFolderListEditor::FocusRow() const
{
    const std::int32_t row = m_Grid->GetFocusCell().row;
    return row >= 0 && row < m_Grid->GetRowCount() ? row : -1;
}

void CFolderListEditor::OnNew()
{
    m_Grid->EndEditing();
    AppendRow({});
    const std::int32_t row = m_Grid->GetRowCount() - 1;
    m_Grid->FocusAndSelectRow(row, true);
    m_Grid->SetFocusCell(row, kTextColumn);
    UpdateButtons();
    m_Grid->setFocus();
    m_Grid->EditFocusCell();
}

void CFolderListEditor::OnRemove()
{
    const int row = FocusRow();
    if (row < 0)
        return;
    m_Grid->DeleteRow(row);
    UpdateButtons();
}

void CFolderListEditor::MoveFocusRow(int by)
{
    if (m_Grid->MoveFocusRow(by, 0, kTextColumn))
        UpdateButtons();
}

void CFolderListEditor::OnUp()
{
    MoveFocusRow(-1);
}

void CFolderListEditor::OnDown()
{
    MoveFocusRow(1);
}

void CFolderListEditor::OnBrowse()
{
    const int row = FocusRow();
    if (row < 0)
        return;
    m_Grid->EndEditing();
    const std::string folder =
        BrowseForFolder(this, m_Grid->GetItemText(row, kTextColumn), std::string_view());
    if (!folder.empty()) {
        m_Grid->SetItemText(row, kTextColumn, folder.c_str());
        m_Grid->RedrawCell(row, kTextColumn);
    }
    UpdateButtons();
}

void CFolderListEditor::UpdateButtons()
{
    const int row = FocusRow();
    const int last = m_Grid->GetRowCount() - 1;
    m_Remove->setEnabled(row >= 0);
    if (m_Browse)
        m_Browse->setEnabled(row >= 0);
    m_Up->setEnabled(row > 0);
    m_Down->setEnabled(row >= 0 && row < last);
}

LRESULT CFolderListEditor::OnGridNotify(const GridNotifyInfo& info)
{
    if (info.code == GN_DELETEROW)
        // The row goes after the notification: refresh once it has.
        QMetaObject::invokeMethod(
            this, [this] { UpdateButtons(); }, Qt::QueuedConnection);
    else
        UpdateButtons();
    return 0;
}
