#include "Velmor/print/ui/PrintingDlg.h"

#include "PathFunctions.h"
#include "Velmor/render/Page.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/print/PrintUi.h"
#include "Velmor/render/Render.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

// Holds back the input meant for other windows while the dialog lives: the
// main window is greyed, but other windows and the shortcuts of the whole
// program would start commands in the middle of the run. Input for the
// dialog passes, and so does all input while a modal box is up (a message
// or a file name the run asks for): the box then blocks the other windows.
class CPrintingDlg::InputGuard : public QObject
{
public:
    explicit InputGuard(CPrintingDlg& dialog) : QObject(&dialog), m_Dialog(dialog)
    {
        if (qApp)
            qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!IsInput(*event) || QApplication::activeModalWidget() ||
            QApplication::activePopupWidget())
            return false;
        if (auto* widget = qobject_cast<QWidget*>(receiver))
            return widget->window() != &m_Dialog;
        if (auto* window = qobject_cast<QWindow*>(receiver))
            return window != m_Dialog.windowHandle();
        // A shortcut of an action or of the program.
        return true;
    }

private:
    static bool IsInput(const QEvent& event)
    {
        switch (event.type()) {
        case QEvent::Shortcut:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return event.isInputEvent();
        }
    }

    CPrintingDlg& m_Dialog;
};

CPrintingDlg::CPrintingDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD_PRINTING));
    setWindowTitle(QStringLiteral("Printing"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_Abort = Named(new QPushButton(QStringLiteral("&Abort"), this), IDC_PRINTING_ABORT);
    layout->addWidget(m_Abort, 0, Qt::AlignRight);
    auto* to = new QGroupBox(QStringLiteral("To"), this);
    auto* toLayout = new QGridLayout(to);
    m_DestinationText = Named(new QLabel(to), IDC_PRINTING_DESTINATION);
    m_FileText = Named(new QLabel(to), IDC_PRINTING_FILE);
    toLayout->addWidget(new QLabel(QStringLiteral("Printer:"), to), 0, 0);
    toLayout->addWidget(m_DestinationText, 0, 1);
    toLayout->addWidget(new QLabel(QStringLiteral("File:"), to), 1, 0);
    toLayout->addWidget(m_FileText, 1, 1);
    layout->addWidget(to);
    m_Progress = Named(new QProgressBar(this), IDC_PRINTING_PROGRESS);
    m_Progress->setRange(0, 100);
    m_Progress->setValue(0);
    layout->addWidget(m_Progress);
    auto* pageRow = new QHBoxLayout;
    m_PageText = Named(new QLabel(this), IDC_PRINTING_PAGE);
    pageRow->addWidget(new QLabel(QStringLiteral("Page:"), this));
    pageRow->addWidget(m_PageText, 1);
    layout->addLayout(pageRow);
    m_Preview = Named(new CImageCtl(this), IDC_PRINTING_PREVIEW);
    m_Preview->setMinimumSize(180, 180);
    layout->addWidget(m_Preview, 1);
    connect(m_Abort, &QPushButton::clicked, this, [this] { OnAbort(); });

    m_Destination = GetPrintDestinationText();
    adjustSize();
    if (parent)
        move(parent->geometry().center() - rect().center());
    g_bPrintAbort = false;
    new InputGuard(*this); // owned by the dialog
}

CPrintingDlg::~CPrintingDlg() = default;

void CPrintingDlg::OnAbort()
{
    g_bPrintAbort = true;
    m_Abort->setEnabled(false);
}

void CPrintingDlg::reject()
{
    // Hidden, the dialog would leave a run that nothing can stop, with the
    // main window greyed.
    if (m_Abort->isEnabled())
        OnAbort();
}

void CPrintingDlg::SetProgress(int percent)
{
    m_Progress->setValue(percent);
}

void CPrintingDlg::SetPageText(const std::string& text)
{
    m_Page = text;
    UpdateFields();
}

void CPrintingDlg::SetFileText(const std::string& path)
{
    m_File = GetFileNamePart(path);
    UpdateFields();
    // The target names a file before it draws and writes it, a while with no
    // turn of the event loop: painted now, the line names the file being
    // written, not the one before.
    if (isVisible())
        Repaint();
}

void CPrintingDlg::ShowPage(CPage* page, const mzrImage::FrameSize& viewSize)
{
    m_Preview->ShowPage(page, viewSize);
}

void CPrintingDlg::Repaint()
{
    QCoreApplication::processEvents();
    repaint();
}

void CPrintingDlg::ShowAndPaint()
{
    show();
    raise();
    // A window just shown is painted once the window system has put it on
    // the screen; until then a paint draws nothing.
    const QDeadlineTimer deadline(kShowWaitMs);
    for (;;) {
        QCoreApplication::processEvents();
        const QWindow* window = windowHandle();
        if ((window && window->isExposed()) || deadline.hasExpired())
            break;
        QThread::msleep(5);
    }
    Repaint();
}

void CPrintingDlg::UpdateFields()
{
    m_DestinationText->setText(QString::fromStdString(m_Destination));
    m_FileText->setText(QString::fromStdString(m_File));
    m_PageText->setText(QString::fromStdString(m_Page));
}

CPrintingDlg::CImageCtl::CImageCtl(QWidget* parent) : QWidget(parent) {}

void CPrintingDlg::CImageCtl::ShowPage(CPage* page, const mzrImage::FrameSize& viewSize)
{
    const QRect client = rect();
    QPixmap drawing(client.size().expandedTo(QSize(1, 1)));
    drawing.fill(palette().color(QPalette::Button));
    {
        QPainter painter(&drawing);
        const int dx = client.width() / 15;
        const int dy = client.height() / 15;
        const Rect area{client.left() + dx, client.top() + dy, client.right() + 1 - dx,
                        client.bottom() + 1 - dy};
        try {
            if (page)
                DrawPagePreview(&painter, area, *page, viewSize, 0, false, false, nullptr);
        } catch (...) {
            // A preview that cannot be drawn leaves the face; printing goes on.
        }
        const QRect frame = client.adjusted(0, 0, -1, -1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
    }
    m_Cached = std::move(drawing);
    repaint();
}

void CPrintingDlg::CImageCtl::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    if (!m_Cached.isNull())
        painter.drawPixmap(0, 0, m_Cached);
}
