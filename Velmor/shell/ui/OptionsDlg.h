#pragma once
// The "Options" sheet: the general options, the defaults of new jobs and the
// folder search lists, one page each. The sheet works on a copy of the
// options; its pages come from the options-page registry
// (OptionsPageRegistry.h) and reach the copy through the sheet.
#include "Velmor/shell/AppOptions.h"

#include <QDialog>

#include <set>
#include <string>
#include <vector>

class QTabWidget;
class COptionsDlg;

// A page of the sheet. The sheet initialises a page when it is first shown
// and asks every page that was shown to take its data when OK is pressed.
class COptionsPage : public QWidget
{
public:
    // parent: the sheet the page is made for.
    explicit COptionsPage(QWidget* parent);
    COptionsDlg& Sheet() const { return *m_Sheet; }

    virtual void OnInitDialog() {}
    // Takes the controls' data; false keeps the sheet open on the page.
    virtual bool OnOK() { return true; }

private:
    COptionsDlg* m_Sheet;
};

class COptionsDlg : public QDialog
{
public:
    // The captions of the pages by page selector 1 to 5.
    static const std::vector<std::string>& StandardPageCaptions();

    // page 0 adds every registered page, 1 to 5 only that one.
    COptionsDlg(const CAppOptions& options, int page, QWidget* parent);

    QTabWidget& Tabs() const { return *m_Tabs; }
    // The page with the caption; null when the sheet has none (or it is
    // not a COptionsPage).
    COptionsPage* Page(const std::string& caption) const;
    void ShowPage(const std::string& caption);

    // OK: every page that was shown takes its data; a page that refuses
    // stays in front and the sheet stays open.
    void accept() override;

    // The sheet's copy of the options.
    CAppOptions m_Options;

private:
    void OnPageShown(int index);

    QTabWidget* m_Tabs = nullptr;
    // Per tab; null for a page that is not a COptionsPage.
    std::vector<COptionsPage*> m_Pages;
    std::set<int> m_Shown;
};

// Runs the sheet over the program's options: on OK the fields are copied
// back, the design library refreshed when the template folders changed, the
// restart message shown when the +/- buttons were switched, and
// OptionsChange fired. False after Cancel, which changes nothing.
bool RunOptionsDialog(QWidget* parent, int page = 0);

// The shell's pages, for the registry.
QWidget* MakeOptionsGeneralPage(QWidget* sheet);
QWidget* MakeOptionsPathsPage(QWidget* sheet);
QWidget* MakeOptionsGroupRowsPage(QWidget* sheet);
QWidget* MakeOptionsImageCorrectPage(QWidget* sheet);
