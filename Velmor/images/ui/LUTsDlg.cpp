#include "Velmor/images/ui/LUTsDlg.h"

#include "MyException.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/shell/ui/RowListEditor.h"
#include "Velmor/subjects/NewObjectId.h"
#include "engine/Lut.h"
#include "engine/ui/LutEditorCtl.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <new>

using mzrImage::ILut;

namespace {

constexpr char kSource[] = "LUTsDlg";

// A copy with a table of its own, so that editing never reaches the list.
LutEntry OwnCopy(const LutEntry& entry, int line)
{
    try {
        LutEntry copy = entry;
        if (!copy.IsEmpty())
            copy.SetLutObject(copy.GetLutObject()->Clone());
        return copy;
    } catch (const std::bad_alloc&) {
        THROW_MY_EXCEPTION_AT(E_OUTOFMEMORY, kSource, line);
    }
}

} // namespace

CLUTsDlg::CLUTsDlg(CLutList& list, bool mode, const std::string& chosenName, QWidget* parent)
    : QDialog(parent), m_List(list), m_Mode(mode)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Look Up Table (LUT) Editor"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* tableLabel = new QLabel(QStringLiteral("&Table"), this);
    left->addWidget(tableLabel);
    m_Grid = new CGridCtrl(this);
    tableLabel->setBuddy(m_Grid);
    m_Grid->SetDlgCtrlID(IDC_TABLES);
    m_Grid->setObjectName(QString::number(IDC_TABLES));
    m_Grid->SetListMode(true);
    m_Grid->SetEditable(true);
    m_Grid->SetSortOnHeadingClick(false);
    m_Grid->SetColumnCount(2);
    m_Grid->SetRowCount(1);
    m_Grid->SetFixedRowCount(1);
    m_Grid->SetFixedColumnCount(1);
    const QFontMetrics metrics = fontMetrics();
    m_Grid->SetRowHeight(0, metrics.height() * 9 / 8);
    m_Grid->SetColumnWidth(0, metrics.averageCharWidth() * 13 / 8);
    m_Grid->SetItemText(0, 1, "Description");
    m_Grid->SetStretchColumn(1);
    m_Grid->setMinimumSize(220, 200);
    left->addWidget(m_Grid, 1);
    m_Rows = new CRowListEditor(*m_Grid, 1, this, {IDC_NEW, IDC_REMOVE, IDC_UP, IDC_DOWN},
                                CRowListEditor::Arrows::AfterRemove,
                                {[this] { OnNew(); }, [this] { OnRemove(); },
                                 [this](int by) { by < 0 ? OnUp() : OnDown(); }});
    left->addLayout(m_Rows->MakeButtonRow());
    layout->addLayout(left, 1);

    auto* values = new QGroupBox(QStringLiteral("Values"), this);
    auto* valuesLayout = new QVBoxLayout(values);
    m_Editor = new mzrImage::CLutEditorCtl(values);
    m_Editor->setObjectName(QString::number(IDC_EDITOR));
    valuesLayout->addWidget(m_Editor);
    auto* right = new QVBoxLayout;
    right->addWidget(values, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    right->addWidget(box);
    layout->addLayout(right, 1);

    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    std::int32_t chosen = -1;
    m_Grid->SetRedraw(false);
    for (std::int32_t i = 0; i < list.GetCount(); ++i) {
        const LutEntry entry = list.GetAt(i);
        m_Entries.push_back(OwnCopy(entry, 103));
        const std::int32_t row = m_Grid->InsertRow("");
        m_Grid->SetItemText(row, 1, entry.m_Text.c_str());
        if (entry.m_Name == chosenName)
            chosen = row;
    }
    m_Grid->SetRedraw(true, true);
    FocusRow(chosen);
    Load();
    UpdateButtons();
}

std::int32_t CLUTsDlg::FocusRow() const
{
    return m_Rows->FocusRow();
}

void CLUTsDlg::FocusRow(std::int32_t row)
{
    if (row < 1) {
        m_Grid->ClearSelection();
        m_Grid->SetFocusCell(-1, -1);
        return;
    }
    m_Grid->ClearSelection();
    m_Grid->SetFocusCell(row, 1);
    m_Grid->SetRowSelected(row, true);
    m_Grid->EnsureVisible(row, 1);
}

void CLUTsDlg::Store()
{
    if (m_Current >= 1 && m_Current <= std::int32_t(m_Entries.size()))
        m_Entries[std::size_t(m_Current - 1)].SetLutObject(m_Editor->GetLut());
}

void CLUTsDlg::Load()
{
    m_Current = FocusRow();
    if (m_Current < 1) {
        m_Editor->SetLut(nullptr);
        return;
    }
    LutEntry& entry = m_Entries[std::size_t(m_Current - 1)];
    if (entry.IsEmpty()) {
        ComPtr<ILut> lut = mzrImage::CreateObject<ILut>(mzrImage::CLSID_Lut);
        lut->SetKind(m_Mode ? ILut::KindExport : ILut::KindImport);
        m_Editor->SetLut(lut);
    } else {
        m_Editor->SetLut(entry.GetLutObject());
    }
}

void CLUTsDlg::UpdateButtons()
{
    m_Rows->UpdateButtons();
    m_Editor->setEnabled(FocusRow() > 0);
}

LRESULT CLUTsDlg::OnGridNotify(const GridNotifyInfo& info)
{
    if (info.id != IDC_TABLES)
        return 0;
    if (info.code == GN_ROWCHANGED || info.code == GN_SELCHANGED) {
        if (FocusRow() != m_Current) {
            Store();
            Load();
        }
        UpdateButtons();
    }
    return 0;
}

void CLUTsDlg::OnNew()
{
    Store();
    m_Current = -1;
    LutEntry entry;
    try {
        entry.m_Name = NewObjectIdString();
        entry.SetMode(m_Mode);
        entry.GetLutObject();
    } catch (const std::bad_alloc&) {
        THROW_MY_EXCEPTION_AT(E_OUTOFMEMORY, kSource, 188);
    }
    m_Entries.push_back(entry);
    const std::int32_t row = m_Grid->InsertRow("");
    m_Grid->SetItemText(row, 1, "");
    m_Current = row;
    m_Editor->SetLut(entry.GetLutObject());
    FocusRow(row);
    m_Grid->EditCell(row, 1, 0);
    UpdateButtons();
}

void CLUTsDlg::OnRemove()
{
    const std::int32_t row = FocusRow();
    if (row < 1)
        return;
    m_Grid->EndEditing();
    m_Grid->DeleteRow(row);
    m_Entries.erase(m_Entries.begin() + (row - 1));
    m_Current = -1;
    m_Editor->SetLut(nullptr);
    FocusRow(-1);
    m_Grid->viewport()->update();
    UpdateButtons();
}

void CLUTsDlg::Swap(std::int32_t row, std::int32_t other)
{
    Store();
    m_Current = -1;
    m_Grid->EndEditing();
    const std::string text = m_Grid->GetItemText(row, 1);
    m_Grid->SetItemText(row, 1, m_Grid->GetItemText(other, 1).c_str());
    m_Grid->SetItemText(other, 1, text.c_str());
    std::swap(m_Entries[std::size_t(row - 1)], m_Entries[std::size_t(other - 1)]);
    FocusRow(other);
    Load();
    m_Grid->viewport()->update();
    UpdateButtons();
}

void CLUTsDlg::OnUp()
{
    const std::int32_t row = FocusRow();
    if (row > 1)
        Swap(row, row - 1);
}

void CLUTsDlg::OnDown()
{
    const std::int32_t row = FocusRow();
    if (row > 0 && row < m_Grid->GetRowCount() - 1)
        Swap(row, row + 1);
}

void CLUTsDlg::accept()
{
    m_Grid->EndEditing();
    Store();
    m_ChosenName = m_Current >= 1 ? m_Entries[std::size_t(m_Current - 1)].m_Name : std::string();
    m_List.RemoveAll();
    for (std::int32_t row = 1; row < m_Grid->GetRowCount(); ++row) {
        LutEntry& entry = m_Entries[std::size_t(row - 1)];
        entry.m_Text = m_Grid->GetItemText(row, 1);
        m_List.Add(entry);
    }
    QDialog::accept();
}
