#pragma once
// A target that draws every page into a picture in memory, as a printer at a
// given resolution would, and keeps what it was asked to do: the target the
// print run is tried with, and the reference the other targets' output is
// compared with.
#include "Velmor/print/PrintTo.h"

#include <QImage>

#include <string>
#include <vector>

class CPrintToMemory : public CPrintTo
{
public:
    // One page as it was printed.
    struct PrintedPage
    {
        int run = 0; // counts from 1
        std::string title;
        int copies = 0;
        int panel = -1;
        QImage picture;
    };

    explicit CPrintToMemory(CTheDocument* doc, double dpi = 50);

    bool Begin() override;
    bool StartDoc(IPrintProgress* progress) override;
    bool PrePage(IPrintProgress* progress, CPage* page, int copies, int panel) override;
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override;
    bool EndPage(IPrintProgress* progress, bool ok) override;
    bool EndDoc(IPrintProgress* progress, bool ok) override;
    bool Close(bool ok) override;

    // Makes the step of that name ("Begin", "PrintPage", ...) fail with the
    // code the next time it runs, or throw when thrown is set.
    void FailAt(const std::string& step, long code, bool thrown = false);

    const std::vector<PrintedPage>& GetPages() const { return m_Pages; }
    // The steps in the order they ran, EndPage, EndDoc and Close marked "!"
    // when told that the work failed: "Begin StartDoc PrePage ...".
    const std::string& GetSteps() const { return m_Steps; }

private:
    bool Step(const std::string& name, bool ok = true);

    double m_Dpi;
    int m_Run = 0;
    std::vector<PrintedPage> m_Pages;
    std::string m_Steps;
    std::string m_FailStep;
    long m_FailCode = 0;
    bool m_FailThrows = false;
};
