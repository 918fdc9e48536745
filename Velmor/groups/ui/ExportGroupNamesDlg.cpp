/*
 * Lets the user tick folders of the job's tree and edit a list of extra items before a names
 * export. AddFolders builds the tree once in the constructor and fills two maps, folder to item
 * and item to folder, which the other methods use to go between them. A change of a box reaches
 * ToggleItem, which keeps m_Checked in step with the boxes and enables OK. After the dialog ends,
 * the caller reads GetCheckedGroups, while the extra items go straight into the export settings.
 */
#include "Velmor/groups/ui/ExportGroupNamesDlg.h"

#include "ObjectID.h"
#include "TextCollate.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/groups/GroupNamesExportSettings.h"
#include "Velmor/subjects/SubjectsStrings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

} // namespace

CExportGroupNamesDlg::CExportGroupNamesDlg(CTheDocument* document, QWidget* parent)
    : QDialog(parent), m_Document(document)
{
    setWindowTitle(QStringLiteral("Export"));
    auto* layout = new QVBoxLayout(this);
    auto* treeLabel = new QLabel(QStringLiteral("&Groups to export"), this);
    m_Tree = new QTreeWidget(this);
    m_Tree->setHeaderHidden(true);
    treeLabel->setBuddy(m_Tree);
    auto* extraLabel = new QLabel(QStringLiteral("&Extra exported items"), this);
    m_Extra = new QPlainTextEdit(this);
    extraLabel->setBuddy(m_Extra);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(treeLabel);
    layout->addWidget(m_Tree, 1);
    layout->addWidget(extraLabel);
    layout->addWidget(m_Extra);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Items show CR LF as line breaks; the settings keep TABs between them.
    m_Extra->setPlainText(
        QString::fromStdString(Replace(GetGroupNamesExportSettings().extra, "\t", "\n")));

    // The "All" item stands for the folder "" in both maps. The tree is complete before
    // itemChanged is connected below, so building it ticks nothing through ToggleItem.
    auto* root = new QTreeWidgetItem(m_Tree, {QString::fromStdString(LoadString(IDS_TREE_ALL))});
    root->setCheckState(0, Qt::Unchecked);
    m_ItemOfFolder[""] = root;
    m_FolderOfItem[root] = "";
    AddFolders(root, "");
    root->setExpanded(true);
    QObject::connect(m_Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!m_Updating)
            ToggleItem(item);
    });
    // Nothing is ticked at the start; ToggleItem decides about OK from then on.
    m_Ok->setEnabled(false);
}

// Adds one item per child folder and finishes that child's whole subtree before going on. Each
// level is sorted once all its items exist.
void CExportGroupNamesDlg::AddFolders(QTreeWidgetItem* parent, const std::string& folder)
{
    const SharedStringVector children = m_Document->Subjects().GetChildFolders(folder);
    for (std::size_t i = 0; i < children.GetCount(); ++i) {
        const std::string& child = children.GetAt(i);
        auto* item = new QTreeWidgetItem(
            parent, {QString::fromStdString(m_Document->Subjects().GetFolderName(child))});
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, Qt::UserRole, m_Document->Subjects().FolderHasGroup(child));
        m_ItemOfFolder[child] = item;
        m_FolderOfItem[item] = child;
        AddFolders(item, child);
    }
    // The user's order of names.
    std::vector<QTreeWidgetItem*> items;
    // takeChild detaches an item without deleting it, and the same objects go back in below, so
    // the pointers held in both maps stay valid.
    while (parent->childCount() > 0)
        items.push_back(parent->takeChild(0));
    // Names that collate as equal, such as two differing only in case, keep the order
    // GetChildFolders gave them.
    std::stable_sort(items.begin(), items.end(), [](const auto* a, const auto* b) {
        return CollateNoCase(a->text(0).toStdString(), b->text(0).toStdString()) < 0;
    });
    for (QTreeWidgetItem* item : items)
        parent->addChild(item);
}

QTreeWidgetItem* CExportGroupNamesDlg::ItemOfFolder(const std::string& folder) const
{
    const auto found = m_ItemOfFolder.find(folder);
    return found == m_ItemOfFolder.end() ? nullptr : found->second;
}

// Changes the box and m_Checked together. m_Updating stops the itemChanged signal of setCheckState
// from calling ToggleItem again for each item that a walk ticks.
void CExportGroupNamesDlg::SetChecked(QTreeWidgetItem* item, bool checked)
{
    m_Updating = true;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_Updating = false;
    // The item must be one that AddFolders or the constructor has entered; at() throws for others.
    const std::string& folder = m_FolderOfItem.at(item);
    // The root's folder "" is kept out of the set, so "All" by itself does not count as a ticked
    // folder.
    if (!checked)
        m_Checked.erase(folder);
    else if (!folder.empty())
        m_Checked.insert(folder);
}

// Reads the state the box already has and carries it on. With a, a/b and a/b/c, ticking a ticks
// all three; clearing a/b afterwards leaves a and a/b/c ticked.
void CExportGroupNamesDlg::ToggleItem(QTreeWidgetItem* item)
{
    if (!item || !m_FolderOfItem.count(item))
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    SetChecked(item, checked);
    if (checked) {
        // Walks the subtree with an explicit stack; each child is ticked before its own children
        // are reached.
        std::vector<QTreeWidgetItem*> stack{item};
        while (!stack.empty()) {
            QTreeWidgetItem* next = stack.back();
            stack.pop_back();
            for (int i = next->childCount() - 1; i >= 0; --i) {
                SetChecked(next->child(i), true);
                stack.push_back(next->child(i));
            }
        }
    }
    // Ticking "All" in a job without folders leaves the set empty, and so OK stays disabled.
    m_Ok->setEnabled(!m_Checked.empty());
}

// The set is ordered as plain strings, so the copy is sorted again by CObjectID.
std::vector<std::string> CExportGroupNamesDlg::GetCheckedGroups() const
{
    std::vector<std::string> folders(m_Checked.begin(), m_Checked.end());
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return CObjectID(a) < CObjectID(b);
    });
    return folders;
}

void CExportGroupNamesDlg::accept()
{
    // CR LF goes first, so that no CR stays behind in front of a TAB: "a\r\nb" becomes "a\nb" and
    // is stored as "a\tb". Cancel does not come through here and leaves the settings as they were.
    std::string extra = Replace(m_Extra->toPlainText().toStdString(), "\r\n", "\n");
    GetGroupNamesExportSettings().extra = Replace(extra, "\n", "\t");
    QDialog::accept();
}
