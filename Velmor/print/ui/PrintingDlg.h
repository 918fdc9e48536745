#pragma once
// The modeless dialog shown while a print run works: the destination, the
// file being written, the page being printed with its preview, a progress
// bar and Abort. The run and the output target write into it. The run works
// on the thread of the windows; while the dialog lives, the input the
// windows get while the run turns the event loop reaches only the dialog (and
// the modal boxes the run opens), so no other command starts meanwhile.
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
    // Shows the file's name and paints the dialog at once: the target names
    // the file before the long work of writing it.
    void SetFileText(const std::string& path) override;
    void ShowPage(CPage* page, const mzrImage::FrameSize& viewSize) override;
    // Handles what waits (the window system's requests to paint, a press of
    // Abort), then paints the dialog.
    void Repaint() override;

    // Shows the dialog and paints it before it returns: the window system is
    // given up to kShowWaitMs to put it on the screen.
    void ShowAndPaint();
    static constexpr int kShowWaitMs = 1000;

    // Sets the abort flag and greys the button.
    void OnAbort();
    // Escape and the window's close button abort the run as the button
    // does; the dialog stays up until the run ends.
    void reject() override;

private:
    class InputGuard;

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
