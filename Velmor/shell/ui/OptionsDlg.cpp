/*
 * Builds the options sheet from the registered pages, fills a page the first time its tab is shown
 * and collects the data on OK. m_Tabs and m_Pages run in parallel, so a tab's index finds its
 * page, and m_Shown holds the indexes already filled. RunOptionsDialog() notes the old state, runs
 * the sheet on a copy of the options and, after OK, copies the fields back before it tells the
 * rest of the program.
 */
#include "Velmor/shell/ui/OptionsDlg.h"

#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/OptionsPageRegistry.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

// The cast has to happen while the sheet is still the parent, since addTab() later moves the page
// under the tab widget. Any other parent gives null, and Sheet() must not be used then.
COptionsPage::COptionsPage(QWidget* parent)
    : QWidget(parent), m_Sheet(dynamic_cast<COptionsDlg*>(parent))
{
}

const std::vector<std::string>& COptionsDlg::StandardPageCaptions()
{
    static const std::vector<std::string> captions{"General", "Default", "Paths", "Group Rows",
                                                   "Image Correct"};
    return captions;
}

COptionsDlg::COptionsDlg(const CAppOptions& options, int page, QWidget* parent)
    : QDialog(parent), m_Options(options)
{
    setWindowTitle(QString::fromStdString(LoadString(IDS_OPTIONS_CAPTION)));
    auto* layout = new QVBoxLayout(this);
    m_Tabs = new QTabWidget(this);
    // Wide enough to show every page's tab.
    m_Tabs->setMinimumWidth(m_Tabs->fontMetrics().averageCharWidth() * 70);
    layout->addWidget(m_Tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    std::vector<std::string> captions = OptionsPageCaptions();
    // Selector 3, for example, keeps only "Paths", while a number outside 1 to 5 keeps every
    // caption. If the wanted caption is not registered, the sheet has no tabs.
    if (page >= 1 && page <= int(StandardPageCaptions().size())) {
        const std::string& only = StandardPageCaptions()[std::size_t(page - 1)];
        captions.erase(std::remove_if(captions.begin(), captions.end(),
                                      [&only](const std::string& c) { return c != only; }),
                       captions.end());
    }
    for (const std::string& caption : captions) {
        QWidget* page = MakeOptionsPage(caption, this);
        // Skipped before either list grows, which keeps the tab and m_Pages indexes equal.
        if (!page)
            continue;
        // A page that is not a COptionsPage only shows itself.
        m_Pages.push_back(dynamic_cast<COptionsPage*>(page));
        m_Tabs->addTab(page, QString::fromStdString(caption));
    }
    // Connected once the tabs are in, because adding the first one already changes the current
    // index. The call below fills the first page, or does nothing at -1 when there are no tabs.
    connect(m_Tabs, &QTabWidget::currentChanged, this, [this](int index) { OnPageShown(index); });
    OnPageShown(m_Tabs->currentIndex());
}

COptionsPage* COptionsDlg::Page(const std::string& caption) const
{
    for (int i = 0; i < m_Tabs->count(); ++i)
        if (m_Tabs->tabText(i).toStdString() == caption)
            return m_Pages[std::size_t(i)];
    return nullptr;
}

void COptionsDlg::ShowPage(const std::string& caption)
{
    for (int i = 0; i < m_Tabs->count(); ++i)
        if (m_Tabs->tabText(i).toStdString() == caption)
            m_Tabs->setCurrentIndex(i);
}

void COptionsDlg::OnPageShown(int index)
{
    // insert() reports false for an index already in the set, so returning to a tab keeps what the
    // user entered there.
    if (index < 0 || !m_Shown.insert(index).second)
        return;
    if (COptionsPage* page = m_Pages[std::size_t(index)])
        page->OnInitDialog();
}

void COptionsDlg::accept()
{
    // Pages that were never shown are left out: their controls were never filled and would
    // overwrite the stored values.
    for (const int index : m_Shown) {
        COptionsPage* page = m_Pages[std::size_t(index)];
        if (page && !page->OnOK()) {
            m_Tabs->setCurrentIndex(index);
            return;
        }
    }
    QDialog::accept();
}

bool RunOptionsDialog(QWidget* parent, int page)
{
    CAppOptions& options = CAppOptions::Instance();
    // Copied before the sheet runs, because the paths page writes straight into GetSearchPaths()
    // on OK.
    const SearchPathList designsBefore = GetSearchPaths().designs;
    const bool spinsBefore = options.m_ImagesCorrectSpins;
    COptionsDlg sheet(options, page, parent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    options.TakeDialogFields(sheet.m_Options);
    if (!GetSearchPaths().designs.Equals(designsBefore))
        RefreshDesignLibrary();
    if (options.m_ImagesCorrectSpins != spinsBefore)
        AfxMessageBox(IDS_RESTART_TO_TAKE_EFFECT, MB_OK);
    FireAppEvent(OptionsChange());
    return true;
}
