#pragma once
// "Export": the folders whose groups the names export writes, ticked in the
// job's folder tree, and the extra exported items, one per line.
#include <QDialog>

#include <map>
#include <set>
#include <string>
#include <vector>

class CTheDocument;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CExportGroupNamesDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 688,
        IDC_TREE = 3143,
        IDC_EXTRA = 3352,
    };

    CExportGroupNamesDlg(CTheDocument* document, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    // Stores the extra items, one TAB between each, in the export settings.
    void accept() override;
    // The ticked folders in identifier order.
    std::vector<std::string> GetCheckedGroups() const;

    QTreeWidget& GetTree() { return *m_Tree; }
    QPlainTextEdit& GetExtra() { return *m_Extra; }
    QPushButton& GetOk() { return *m_Ok; }
    // The item of a folder ("" for "All"); null for none.
    QTreeWidgetItem* ItemOfFolder(const std::string& folder) const;
    // A click on an item's box: ticking ticks every folder below it too;
    // clearing clears that item only.
    void ToggleItem(QTreeWidgetItem* item);

private:
    void AddFolders(QTreeWidgetItem* parent, const std::string& folder);
    void SetChecked(QTreeWidgetItem* item, bool checked);

    CTheDocument* m_Document;
    QTreeWidget* m_Tree = nullptr;
    QPlainTextEdit* m_Extra = nullptr;
    QPushButton* m_Ok = nullptr;
    std::set<std::string> m_Checked;
    std::map<std::string, QTreeWidgetItem*> m_ItemOfFolder;
    std::map<const QTreeWidgetItem*, std::string> m_FolderOfItem;
    bool m_Updating = false;
};
