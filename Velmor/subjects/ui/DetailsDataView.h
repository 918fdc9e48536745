#pragma once
// The right-hand pane of the details mode: a form with one tab, "Subjects",
// over the subjects page. It lets the page handle commands first and passes
// it the frame's choice of what to list.
#include "Velmor/controls/FormLayout.h"
#include "platform/ui/CommandTarget.h"

#include <QWidget>

#include <memory>
#include <string>

class CDetailsDataItemsPage;
class CTheDocument;
class QTabBar;

class CDetailsDataView : public QWidget, public ui::CCmdTarget
{
public:
    // The form's design: 167 x 161 dialog units; the tab at (3, 3) 160 x 155,
    // the page area at (8, 21) 150 x 132.
    explicit CDetailsDataView(CTheDocument* document, QWidget* parent = nullptr);
    ~CDetailsDataView() override;

    CDetailsDataItemsPage& GetPage() { return *m_Page; }
    QTabBar& GetTab() { return *m_Tab; }

    void SetActive(bool active);
    bool IsActive() const { return m_Active; }

    void ShowAllSubjects();
    void ShowNoSubjects();
    void ShowFolderSubjects(const std::string& folder);
    void SelectSubject(const std::string& subject);

    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTabBar* m_Tab = nullptr;
    QWidget* m_PageArea = nullptr;
    CDetailsDataItemsPage* m_Page = nullptr;
    std::unique_ptr<CFormLayout> m_Layout;
    bool m_Active = false;
};
