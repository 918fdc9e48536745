#pragma once
// The identifying text of a level's items: entry 1 of its tag set, a pattern
// of "@<field name>" tokens, with a menu of the level's field names to insert
// them. Only entry 1's text changes, and only on OK.
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/DetailsTags.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CDetailsTagsDlg : public QDialog
{
public:
    // Shows the names at the point and answers the chosen item's command
    // (its index + 1), 0 for none.
    using MenuTracker = std::function<int(const std::vector<std::string>& names, QPoint at)>;

    CDetailsTagsDlg(DetailTagSet& tags, const DetailFieldTable& fields, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    void accept() override;

    // "Insert field:": a menu of the field names while the text has the focus.
    void OnInsertField();
    // Replaces the menu for every dialog of the run (tests); empty restores it.
    static void SetMenuTracker(MenuTracker tracker);

    QPlainTextEdit& GetEdit() { return *m_Edit; }

private:
    DetailTagSet& m_Tags;
    DetailFieldTable m_Fields;
    QRadioButton* m_UseDefault = nullptr;
    QRadioButton* m_Specific = nullptr;
    QPlainTextEdit* m_Edit = nullptr;
    QPushButton* m_Insert = nullptr;
};
