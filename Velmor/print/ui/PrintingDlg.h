#pragma once
// The modeless dialog shown while a print run works: the destination, the
// file being written, the page being printed with its preview, a progress
// bar and Abort. The run and the output target write into it.
#include "Velmor/print/PrintProgress.h"

#include <QDialog>
#include <QPixmap>

class QLabel;
class QProgressBar;
class QPushButton;

class CPrintingDlg : public QDialog, public IPrintProgress
{
public:
    // The page preview: the last drawing, kept and repainted from.
    class CImageCtl;

    // Clears the abort flag: a run starts unaborted.
    explicit CPrintingDlg(QWidget* parent = nullptr);
    ~CPrintingDlg() override;

    void SetProgress(int percent) override;
    void SetPageText(const std::string& text) override;
    void SetFileText(const std::string& path) override;
    void ShowPage(CPage* page, const mzrImage::FrameSize& viewSize) override;
    void Repaint() override;

    // Sets the abort flag and greys the button.
    void OnAbort();
    // Escape and the window's close button abort the run as the button
    // does; the dialog stays up until the run ends.
    void reject() override;

private:
    // Shows the fields from the texts.
    void UpdateFields();

    std::string m_Destination;
    std::string m_Page;
    std::string m_File;
    QPushButton* m_Abort = nullptr;
    QLabel* m_DestinationText = nullptr;
    QLabel* m_FileText = nullptr;
    QLabel* m_PageText = nullptr;
    QProgressBar* m_Progress = nullptr;
    CImageCtl* m_Preview = nullptr;
};

class CPrintingDlg::CImageCtl : public QWidget
{
public:
    explicit CImageCtl(QWidget* parent);
    // Draws the page's preview into the cached picture and shows it; a
    // drawing that fails leaves a blank preview.
    void ShowPage(CPage* page, const mzrImage::FrameSize& viewSize);
    const QPixmap& GetCached() const { return m_Cached; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_Cached;
};
