/*
 * Edits the characters, paragraphs and layout of a text object through a tool bar above a live
 * text control. SetTextObject comes first, since the flags it stores decide which buttons
 * CreateToolBar shows; DoModal then builds the window, fills it and runs it. A button or field
 * turns the user's choice into a format with one mask bit, applies it to the selection and lays
 * the control out again. In the other direction, selection changes reach UpdateFromSelection,
 * which sets the tool bar from the text. Handlers report their errors and carry on, while accept
 * keeps the dialog open when its final writes fail.
 */
#include "Velmor/designer/ui/DesignEditTextDlg.h"

#include "ErrorReporters.h"
#include "Velmor/controls/EditorKeys.h"
#include "Velmor/designer/CurvedTextEdit.h"
#include "Velmor/designer/TextSizes.h"
#include "Velmor/shell/AppOptions.h"
#include "engine/Fonts.h"
#include "engine/ui/TextImageCtl.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace mzrImage;

// Two small arrow buttons that step their edit.
class CTextUpDown : public QWidget
{
public:
    // The widget filters the events of its buddy, so the Up and Down keys typed in the edit and
    // clicks on the two buttons end in the same Step call.
    CTextUpDown(QLineEdit* buddy, std::function<void(int)> onDelta, QWidget* parent)
        : QWidget(parent), m_OnDelta(std::move(onDelta))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const auto& [arrow, delta] : {std::pair{Qt::UpArrow, -1}, {Qt::DownArrow, 1}}) {
            auto* button = new QToolButton(this);
            button->setArrowType(arrow);
            // A button held down repeats its clicked signal, so the value keeps stepping until
            // release.
            button->setAutoRepeat(true);
            button->setFixedSize(14, 10);
            // Without a focus policy the buttons leave the keyboard focus where it was when they
            // are clicked.
            button->setFocusPolicy(Qt::NoFocus);
            QObject::connect(button, &QToolButton::clicked, this, [this, d = delta] { Step(d); });
            layout->addWidget(button);
        }
        buddy->installEventFilter(this);
    }
    // A step as the control reports it: -1 for the up arrow.
    void Step(int delta)
    {
        // The check is needed for the keys: the filter sits on the edit and still runs while this
        // widget is disabled, as it is when auto-fit controls the size.
        if (isEnabled() && m_OnDelta)
            m_OnDelta(delta);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The arrows step, but for a key the edit acts on with Ctrl, Alt
        // or Meta.
        if (event->type() == QEvent::KeyPress &&
            !IsModifiedLineEditKey(*static_cast<QKeyEvent*>(event))) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                Step(key == Qt::Key_Up ? -1 : 1);
                // The key is consumed even when Step did nothing, so the edit does not handle it
                // as well.
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    std::function<void(int)> m_OnDelta;
};

namespace {

constexpr int kIconWidth = 16;
constexpr int kIconHeight = 15;
constexpr double kSizeStep = 0.1;
constexpr double kKerningStep = 0.05;
// Passed as the length of a range starting at 0 to cover the text whatever its real length.
constexpr std::int32_t kWholeText = 0x7FFFFFFF;
constexpr const char* kNoLabel = "[no label]";

QString Qt16(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The picture of a tool bar button.
QIcon ButtonIcon(int id)
{
    QPixmap pixmap(kIconWidth, kIconHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Without antialiasing the one-pixel lines stay sharp at this small size.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    const auto letter = [&](const char* text, bool bold, bool italic, bool underline) {
        QFont font;
        font.setPixelSize(12);
        font.setBold(bold);
        font.setItalic(italic);
        font.setUnderline(underline);
        p.setFont(font);
        p.drawText(QRect(0, 0, kIconWidth, kIconHeight), Qt::AlignCenter, text);
    };
    // Lines of text laid out at the top, middle or bottom, left, centred or
    // right.
    const auto lines = [&](int horizontal, int vertical) {
        // Uneven widths make the alignment visible: with horizontal 2 the 8-pixel line runs from x
        // = 6 to 13 and the 12-pixel line from 2 to 13, sharing the right edge. A negative
        // vertical selects this four-line picture; 0, 1 and 2 select two full-width lines at the
        // top, middle or bottom of a frame.
        const int widths[] = {12, 8, 12, 6};
        const int count = vertical < 0 ? 4 : 2;
        // Lines are three pixels apart. For the bottom picture they fall at y = 10 and 13, just
        // inside the frame edge at 14; for the four-line picture at 2, 5, 8 and 11.
        const int top = vertical < 0 ? 2 : vertical == 0 ? 1 : vertical == 1 ? 5 : 10;
        for (int i = 0; i < count; ++i) {
            const int w = vertical < 0 ? widths[i] : 12;
            const int x = horizontal == 0 ? 2 : horizontal == 1 ? (kIconWidth - w) / 2 : 14 - w;
            p.drawLine(x, top + i * 3, x + w - 1, top + i * 3);
        }
        if (vertical >= 0)
            p.drawRect(0, 0, kIconWidth - 1, kIconHeight - 1);
    };
    switch (id) {
    case CDesignEditTextDlg::ID_BOLD:
        letter("B", true, false, false);
        break;
    case CDesignEditTextDlg::ID_ITALIC:
        letter("I", false, true, false);
        break;
    case CDesignEditTextDlg::ID_UNDERLINE:
        letter("U", false, false, true);
        break;
    case CDesignEditTextDlg::ID_SIZE_UP:
        letter("A\u2191", false, false, false);
        break;
    case CDesignEditTextDlg::ID_SIZE_DOWN:
        letter("A\u2193", false, false, false);
        break;
    case CDesignEditTextDlg::ID_ALIGN_LEFT:
        lines(0, -1);
        break;
    case CDesignEditTextDlg::ID_ALIGN_CENTRE:
        lines(1, -1);
        break;
    case CDesignEditTextDlg::ID_ALIGN_RIGHT:
        lines(2, -1);
        break;
    case CDesignEditTextDlg::ID_VALIGN_TOP:
        lines(1, 0);
        break;
    case CDesignEditTextDlg::ID_VALIGN_MIDDLE:
        lines(1, 1);
        break;
    case CDesignEditTextDlg::ID_VALIGN_BOTTOM:
        lines(1, 2);
        break;
    case CDesignEditTextDlg::ID_AUTOFIT: {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(1, 1, kIconWidth - 3, kIconHeight - 3);
        p.setPen(Qt::black);
        p.drawLine(4, 7, 11, 7);
        p.drawLine(4, 7, 6, 5);
        p.drawLine(4, 7, 6, 9);
        p.drawLine(11, 7, 9, 5);
        p.drawLine(11, 7, 9, 9);
        break;
    }
    case CDesignEditTextDlg::ID_WORD_WRAP: {
        QPainterPath path;
        path.moveTo(1, 3);
        path.lineTo(12, 3);
        // The arc starts at the top of its circle, (11, 3), and the negative sweep takes it
        // clockwise round the right side to (11, 9). The next line runs back left from there to
        // the arrow head.
        path.arcTo(8, 3, 6, 6, 90, -180);
        path.lineTo(4, 9);
        p.drawPath(path);
        p.drawLine(4, 9, 6, 7);
        p.drawLine(4, 9, 6, 11);
        break;
    }
    default:
        break;
    }
    return QIcon(pixmap);
}

// An id without a case gives an empty string and not null, so the result can be passed to
// addAction as it is.
const char* CommandText(int id)
{
    switch (id) {
    case CDesignEditTextDlg::ID_AUTOFIT:
        return "Auto-fit";
    case CDesignEditTextDlg::ID_WORD_WRAP:
        return "Word wrap";
    case CDesignEditTextDlg::ID_SIZE_UP:
        return "Larger";
    case CDesignEditTextDlg::ID_SIZE_DOWN:
        return "Smaller";
    case CDesignEditTextDlg::ID_BOLD:
        return "Bold";
    case CDesignEditTextDlg::ID_ITALIC:
        return "Italic";
    case CDesignEditTextDlg::ID_UNDERLINE:
        return "Underline";
    case CDesignEditTextDlg::ID_ALIGN_LEFT:
        return "Align left";
    case CDesignEditTextDlg::ID_ALIGN_CENTRE:
        return "Centre";
    case CDesignEditTextDlg::ID_ALIGN_RIGHT:
        return "Align right";
    case CDesignEditTextDlg::ID_VALIGN_TOP:
        return "Top";
    case CDesignEditTextDlg::ID_VALIGN_MIDDLE:
        return "Middle";
    case CDesignEditTextDlg::ID_VALIGN_BOTTOM:
        return "Bottom";
    default:
        return "";
    }
}

// Shared by all instances of the dialog, so a new one opens at the size the last one had. A
// default QSize is invalid, which LayOut takes to mean that no size is remembered yet.
QSize g_LastSize;

} // namespace

QSize CDesignEditTextDlg::GetLastSize()
{
    return g_LastSize;
}

void CDesignEditTextDlg::SetLastSize(QSize size)
{
    g_LastSize = size;
}

// Creates the child widgets and their connections but no layout: the tool bar depends on the flags
// and the kind of text, which are not known until SetTextObject has run. The widgets start as
// children of the dialog and move into the tool bar later.
CDesignEditTextDlg::CDesignEditTextDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle("Text");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(false);

    m_Control = new CMzrTextImageCtl(this);
    m_Control->setObjectName(QString::number(IDC_TEXT));
    m_Control->SetSelectionHandler(
        [this](std::int32_t caret, std::int32_t start, std::int32_t end) {
            RunReportingErrorsAndGoOn([&] { UpdateFromSelection(caret, start, end); });
        });
    // The handler gets the character by reference and can replace it before the control goes on
    // with it.
    m_Control->SetKeyPressHandler([this](char16_t& c) { OnKeyPress(c); });

    m_Faces = new QComboBox(this);
    m_Faces->setObjectName(QString::number(IDC_FACE));
    m_Faces->setEditable(false);
    m_Faces->setMinimumContentsLength(16);
    m_Faces->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // UpdateFromSelection can show another face without applying it to the text.
    connect(m_Faces, &QComboBox::activated, this, [this] { OnFaceChange(); });

    m_Colour = new CColourPicker(this, IDC_COLOUR);
    m_Colour->setObjectName(QString::number(IDC_COLOUR));
    m_Colour->SetDefaultText(nullptr);
    m_Colour->SetNotifySink(this);

    m_Size = new QLineEdit(this);
    m_Size->setObjectName(QString::number(IDC_SIZE));
    // Wide enough for the longest size written (seven digits and a unit),
    // with room for the frame and the field's margins.
    m_Size->setFixedWidth(
        std::max(64, m_Size->fontMetrics().horizontalAdvance(QStringLiteral("0.1666667mm")) + 16));
    // Unlike the face list, this signal also fires for text set by the program.
    // UpdateFromSelection therefore disables the field while it writes, and OnSizeChange ignores a
    // disabled field.
    connect(m_Size, &QLineEdit::textChanged, this, [this] { OnSizeChange(); });
    m_SizeUpDown = new CTextUpDown(
        m_Size, [this](int delta) { OnSizeDelta(delta); }, this);

    m_KerningLabel = new QLabel(" Kerning ", this);
    m_KerningLabel->setObjectName(QString::number(IDC_KERNING_LABEL));
    // No change signal is connected: the typed kerning is read when an arrow steps it and when the
    // dialog is accepted.
    m_Kerning = new QLineEdit(this);
    m_Kerning->setObjectName(QString::number(IDC_KERNING));
    m_Kerning->setFixedWidth(56);
    m_KerningUpDown = new CTextUpDown(
        m_Kerning, [this](int delta) { OnKerningDelta(delta); }, this);

    m_Labels = new QComboBox(this);
    m_Labels->setObjectName(QString::number(IDC_LABELS));
    m_Labels->setEditable(true);
    m_Labels->hide();
    // Choosing a row also changes the edit text, so this connection can deliver the "[no label]"
    // wording itself. OnLabelChange turns that into an empty name, the same result the activated
    // handler gives for row 0.
    connect(m_Labels, &QComboBox::editTextChanged, this,
            [this](const QString& text) { OnLabelChange(text); });
    connect(m_Labels, &QComboBox::activated, this, [this](int index) {
        OnLabelChange(index <= 0 ? QString() : m_Labels->itemText(index));
    });

    m_Ok = new QPushButton("OK", this);
    m_Ok->setObjectName("1");
    // With neither a default nor an automatic default button, Enter does not close the dialog and
    // stays available for line breaks in the text.
    m_Ok->setDefault(false);
    m_Ok->setAutoDefault(false);
    connect(m_Ok, &QPushButton::clicked, this, &CDesignEditTextDlg::accept);
    m_Cancel = new QPushButton("Cancel", this);
    m_Cancel->setObjectName("2");
    m_Cancel->setAutoDefault(false);
    connect(m_Cancel, &QPushButton::clicked, this, &CDesignEditTextDlg::reject);
}

CDesignEditTextDlg::~CDesignEditTextDlg() = default;

// Must run before DoModal. The text is edited at scale 1.0; its own scale is kept in m_dSavedScale
// and put back by accept. A null text, or one without ITextLayout, leaves the saved scale as it
// was.
void CDesignEditTextDlg::SetTextObject(IUnknown* text, int flags)
{
    m_Text = ComPtr<IUnknown>(text);
    m_CurvedText = nullptr;
    m_nFlags = flags;
    m_bCurved = false;
    if (const ComPtr<ITextLayout> layout = m_Text ? m_Text.query<ITextLayout>() : nullptr) {
        m_dSavedScale = layout->GetScale();
        CheckHr(layout->PutScale(1.0), ITextLayout::iid);
    }
}

// The window is built and filled before exec shows it, so the remembered size applies from the
// first display.
int CDesignEditTextDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QWidget& CDesignEditTextDlg::GetSizeUpDown()
{
    return *m_SizeUpDown;
}

// Null for an id that is not on the tool bar. SetButton and SetEnabled rely on this to skip such
// ids, for instance the vertical alignments of a curved text.
QAction* CDesignEditTextDlg::GetCommand(int id) const
{
    const auto it = m_Commands.find(id);
    return it == m_Commands.end() ? nullptr : it->second;
}

// Puts the buttons and the widgets made by the constructor in order on the bar and records each
// action in m_Commands under its id. Buttons ruled out by a flag are still created but hidden, so
// code that sets their state needs no special case.
void CDesignEditTextDlg::CreateToolBar()
{
    m_ToolBar = new QToolBar(this);
    m_ToolBar->setObjectName(QString::number(IDR_TOOLBAR));
    m_ToolBar->setIconSize(QSize(kIconWidth, kIconHeight));
    m_ToolBar->setStyleSheet("QToolBar { border-bottom: 1px solid palette(mid); }");
    const auto button = [&](int id, bool checkable) {
        QAction* action = m_ToolBar->addAction(ButtonIcon(id), CommandText(id));
        action->setObjectName(QString::number(id));
        action->setCheckable(checkable);
        // The triggered signal comes from the user's click and not from setChecked, so SetButton
        // does not run the command again.
        connect(action, &QAction::triggered, this,
                [this, id] { RunReportingErrorsAndGoOn([&] { OnCommand(id); }); });
        m_Commands[id] = action;
        return action;
    };
    const auto place = [&](int id, QWidget* widget) {
        QAction* action = m_ToolBar->addWidget(widget);
        action->setObjectName(QString::number(id));
        m_Commands[id] = action;
        return action;
    };
    // Wraps an edit and its arrows in one widget without spacing, so that the tool bar treats the
    // pair as a single item.
    const auto editWithArrows = [&](QLineEdit* edit, CTextUpDown* arrows) {
        auto* box = new QWidget(m_ToolBar);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(0);
        edit->setParent(box);
        arrows->setParent(box);
        row->addWidget(edit);
        row->addWidget(arrows);
        return box;
    };
    const bool curved = m_bCurved;

    place(ID_FACE_PLACE, m_Faces);
    m_ToolBar->addSeparator();
    button(ID_AUTOFIT, true)->setVisible(!(m_nFlags & FlagNoAutoFit));
    place(ID_SIZE_PLACE, editWithArrows(m_Size, m_SizeUpDown));
    if (curved) {
        place(ID_KERNING_LABEL_PLACE, m_KerningLabel);
        place(ID_KERNING_PLACE, editWithArrows(m_Kerning, m_KerningUpDown));
    } else {
        // These widgets are already children of the dialog. Left visible without a place in a
        // layout, they would be drawn over its top left corner.
        m_KerningLabel->hide();
        m_Kerning->hide();
        m_KerningUpDown->hide();
    }
    button(ID_WORD_WRAP, true)->setVisible(!(m_nFlags & FlagSingleLine));
    // The two size buttons stay hidden, but their actions exist and follow the enabled state of
    // the size field.
    button(ID_SIZE_UP, false)->setVisible(false);
    button(ID_SIZE_DOWN, false)->setVisible(false);
    m_ToolBar->addSeparator();
    button(ID_BOLD, true);
    button(ID_ITALIC, true);
    button(ID_UNDERLINE, true);
    m_ToolBar->addSeparator();
    place(ID_COLOUR_PLACE, m_Colour);
    m_ToolBar->addSeparator();
    button(ID_ALIGN_LEFT, true);
    // FlagNoCentring takes away this button and the top and bottom buttons further on, leaving
    // left, right and middle.
    button(ID_ALIGN_CENTRE, true)->setVisible(!(m_nFlags & FlagNoCentring));
    button(ID_ALIGN_RIGHT, true);
    if (!curved) {
        m_ToolBar->addSeparator();
        button(ID_VALIGN_TOP, true)->setVisible(!(m_nFlags & FlagNoCentring));
        button(ID_VALIGN_MIDDLE, true);
        button(ID_VALIGN_BOTTOM, true)->setVisible(!(m_nFlags & FlagNoCentring));
    }
    m_Labels->hide();
}

// Runs once, from OnInitDialog. The tool bar has to exist before it can be added to the main
// layout, and the layout has to be complete before its size hint is used.
void CDesignEditTextDlg::LayOut()
{
    CreateToolBar();
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(4);
    main->addWidget(m_ToolBar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(9, 0, 9, 0);
    // The stretch of 1, here and on the body below, gives the extra height of a larger window to
    // the text control.
    body->addWidget(m_Control, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_Ok);
    buttons->addWidget(m_Cancel);
    body->addLayout(buttons);
    main->addLayout(body, 1);
    // A status bar without text serves as the size grip.
    m_Grip = new QStatusBar(this);
    m_Grip->setObjectName(QString::number(IDC_SIZE_GRIP));
    m_Grip->setSizeGripEnabled(true);
    m_Grip->setStyleSheet("QStatusBar { border: none; }");
    main->addWidget(m_Grip);

    // The first opening uses the larger of the size hint and 560 by 220 in each direction: a hint
    // of 700 by 180 gives 700 by 220.
    const QSize initial = main->sizeHint().expandedTo(QSize(560, 220));
    resize(g_LastSize.isValid() ? g_LastSize : initial);
    FillFaceList();
}

void CDesignEditTextDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The resize in LayOut happens before the dialog is initialised and visible, so the computed
    // starting size is not recorded as the user's choice.
    if (m_bInitialised && isVisible())
        g_LastSize = size();
}

void CDesignEditTextDlg::FillFaceList()
{
    std::vector<std::u16string> faces = OutlineFontFamilies();
    QStringList names;
    for (const std::u16string& face : faces)
        names.push_back(Qt16(face));
    names.sort(Qt::CaseInsensitive);
    m_Faces->clear();
    m_Faces->addItems(names);
    // Adding items to an empty list selects the first one; -1 clears that, and UpdateFromSelection
    // picks the face of the text.
    m_Faces->setCurrentIndex(-1);
}

// Does its work once; later calls return at the flag. The build and the fill are guarded
// separately, so an error in one is reported without stopping the rest of the start-up.
void CDesignEditTextDlg::OnInitDialog()
{
    if (m_bInitialised)
        return;
    RunReportingErrorsAndGoOn([&] { LayOut(); });
    RunReportingErrorsAndGoOn([&] {
        m_Control->SetTextObject(m_Text.get());
        const ComPtr<ITextLayout> layout = m_Text ? m_Text.query<ITextLayout>() : nullptr;
        const ComPtr<ITextBox> box = m_Text ? m_Text.query<ITextBox>() : nullptr;
        if (!(m_nFlags & FlagNoAutoFit)) {
            bool on = false, enabled = false;
            if (layout) {
                try {
                    on = layout->GetAutoFit() != 0;
                    // Set after the getter has returned, so a property that throws leaves the
                    // button unchecked, marked as indeterminate and disabled.
                    enabled = true;
                } catch (const ComError&) {
                    m_Indeterminate.insert(ID_AUTOFIT);
                }
            }
            SetButton(ID_AUTOFIT, on, IsIndeterminate(ID_AUTOFIT));
            SetEnabled(ID_AUTOFIT, enabled);
        }
        if (!(m_nFlags & FlagSingleLine)) {
            bool on = false, enabled = false;
            if (box) {
                try {
                    on = box->GetWordWrap() != 0;
                    enabled = true;
                } catch (const ComError&) {
                    m_Indeterminate.insert(ID_WORD_WRAP);
                }
            }
            SetButton(ID_WORD_WRAP, on, IsIndeterminate(ID_WORD_WRAP));
            SetEnabled(ID_WORD_WRAP, enabled);
        }
        // Middle is shown when the text has no ITextBox or cannot report its alignment.
        std::int32_t vertical = ITextBox::AlignMiddle;
        if (box) {
            try {
                vertical = box->GetVerticalAlignment();
            } catch (const ComError&) {
            }
        }
        SetButton(ID_VALIGN_TOP, vertical == ITextBox::AlignTop);
        SetButton(ID_VALIGN_MIDDLE, vertical == ITextBox::AlignMiddle);
        SetButton(ID_VALIGN_BOTTOM, vertical == ITextBox::AlignBottom);
        if (m_bCurved && m_CurvedText) {
            m_Kerning->setText(FromStd(textsizes::FormatPercent(m_CurvedText->GetKerning())));
        }
        FillLabelList();
        RefreshToolBar();
    });
    // Set last, because OnSizeChange must ignore the field and resizeEvent the window size while
    // the dialog is being filled.
    m_bInitialised = true;
    m_Control->setFocus();
}

void CDesignEditTextDlg::accept()
{
    // The scale goes back first, so a curved text receives its values from the text at its own
    // scale. An error in a step skips those after it and leaves the dialog open for another try.
    const bool done = RunReportingErrors([&] {
        if (const ComPtr<ITextLayout> layout = m_Text ? m_Text.query<ITextLayout>() : nullptr)
            CheckHr(layout->PutScale(m_dSavedScale), ITextLayout::iid);
        if (m_bCurved && m_CurvedText) {
            TextToCurved(m_CurvedText.get(), m_Text.as<ITextBox>().get());
            CheckHr(
                m_CurvedText->PutKerning(textsizes::ParsePercent(m_Kerning->text().toStdString())),
                ICurvedText::iid);
        }
    });
    if (done)
        QDialog::accept();
}

// Keeps m_Indeterminate in step with the button. Indeterminate wins over checked, so such a button
// is shown unchecked with its own background. Passing false for it, or leaving it out, clears an
// earlier mark.
void CDesignEditTextDlg::SetButton(int id, bool checked, bool indeterminate)
{
    if (indeterminate)
        m_Indeterminate.insert(id);
    else
        m_Indeterminate.erase(id);
    if (QAction* action = GetCommand(id)) {
        const QSignalBlocker block(action);
        action->setChecked(checked && !indeterminate);
        // An indeterminate button shows its picture greyed.
        if (QWidget* widget = m_ToolBar->widgetForAction(action))
            widget->setStyleSheet(indeterminate ? "QToolButton { background: palette(midlight); }"
                                                : QString());
    }
}

void CDesignEditTextDlg::SetEnabled(int id, bool enabled)
{
    if (QAction* action = GetCommand(id))
        action->setEnabled(enabled);
}

// The length that sizes are shown and typed against. Nothing is returned without a layout or while
// auto-fit is on, and FormatSize and ParseSize then work without a reference. Both use this
// method, so a displayed size is read back on the same basis.
std::optional<ReferenceLength> CDesignEditTextDlg::GetReferenceLength() const
{
    const ComPtr<ITextLayout> layout = m_Text ? m_Text.query<ITextLayout>() : nullptr;
    if (!layout)
        return std::nullopt;
    if (!(m_nFlags & FlagNoAutoFit) && layout->GetAutoFit())
        return std::nullopt;
    // Sizes show (and are typed) in the user's measuring system: the same
    // length in millimetres or inches, whichever the text was made in.
    ReferenceLength reference = layout->GetReferenceLength();
    const bool metric = CAppOptions::Instance().m_UseMetricUnits;
    // Converted at 25.4 millimetres to the inch: a reference of 2 inches becomes 50.8 mm for a
    // metric user, and 12.7 mm becomes 0.5 inch for the other setting. A length in any other unit
    // passes through unchanged.
    if (metric && reference.unit == UnitInch)
        reference = ReferenceLength{UnitMillimetre, 0, reference.length * 25.4};
    else if (!metric && reference.unit == UnitMillimetre)
        reference = ReferenceLength{UnitInch, 0, reference.length / 25.4};
    return reference;
}

std::string CDesignEditTextDlg::FormatSize(double size) const
{
    const std::optional<ReferenceLength> reference = GetReferenceLength();
    return textsizes::FormatSize(size, reference ? &*reference : nullptr);
}

double CDesignEditTextDlg::ParseSize(std::string_view text) const
{
    const std::optional<ReferenceLength> reference = GetReferenceLength();
    return textsizes::ParseSize(text, reference ? &*reference : nullptr);
}

void CDesignEditTextDlg::RefreshToolBar()
{
    UpdateFromSelection(m_Control->GetCaret(), m_Control->GetSelectionStart(),
                        m_Control->GetSelectionEnd());
}

// Shows the state of the selection in the tool bar without changing the text, apart from the size
// reset posted for an empty text. The caret is not used. An attribute whose mask bit is missing
// from the returned format is shown as blank or indeterminate.
void CDesignEditTextDlg::UpdateFromSelection(std::int32_t, std::int32_t start, std::int32_t end)
{
    if (!m_Text)
        CheckHr(E_POINTER, IText::iid);
    TextEditing& editing = m_Control->Editing();
    // The ends may come in reverse order; the comparisons and the label range below need start
    // first.
    if (start > end)
        std::swap(start, end);
    const std::int32_t n = editing.Length();
    if (n <= 1)
        PostResetSize();

    const CharFormat format = editing.SelectionFormat(0x13F);
    const bool hasFace = (format.mask & CharFormat::MaskFace) && !format.Face().empty();
    int face = hasFace ? m_Faces->findText(Qt16(format.Face()), Qt::MatchExactly) : -1;
    // A face this system lacks (the default "Times New Roman" among them)
    // shows the installed face it is drawn with, never an empty list.
    if (hasFace && face < 0)
        face = m_Faces->findText(InstalledFontFamily(format.Face()), Qt::MatchFixedString);
    m_Faces->setCurrentIndex(face);

    // Disabled while its text is replaced, since OnSizeChange would otherwise take the displayed
    // size for typed input and apply it to the whole selection.
    m_Size->setEnabled(false);
    m_Size->setText(format.mask & CharFormat::MaskSize ? FromStd(FormatSize(format.height))
                                                       : QString());
    const QAction* autoFit = GetCommand(ID_AUTOFIT);
    // With auto-fit on, the size cannot be set for the text as a whole, but a part can still be
    // sized. For n = 6 a selection from 0 to 5 disables the field, and one from 0 to 4 leaves it
    // enabled.
    const bool sizeOff = autoFit && autoFit->isVisible() && autoFit->isChecked() &&
                         (n <= 1 || (start == 0 && end >= n - 1));
    m_Size->setEnabled(!sizeOff);
    m_SizeUpDown->setEnabled(!sizeOff);
    SetEnabled(ID_SIZE_UP, !sizeOff);
    SetEnabled(ID_SIZE_DOWN, !sizeOff);

    const std::pair<int, std::pair<std::uint32_t, std::uint32_t>> styles[] = {
        {ID_BOLD, {CharFormat::MaskBold, CharFormat::EffectBold}},
        {ID_ITALIC, {CharFormat::MaskItalic, CharFormat::EffectItalic}},
        {ID_UNDERLINE, {CharFormat::MaskUnderline, CharFormat::EffectUnderline}},
    };
    for (const auto& [id, bits] : styles) {
        const bool known = format.mask & bits.first;
        // An effect bit counts only when its mask bit is set; otherwise the button becomes
        // indeterminate instead of showing "off".
        SetButton(id, known && (format.effects & bits.second), !known);
    }

    // The default colour shows the button face.
    m_Colour->SetBkColour(format.mask & CharFormat::MaskColor ? format.color : kDefaultColour);

    const ParaFormat para = editing.SelectionParaFormat();
    const bool aligned = para.mask & ParaFormat::MaskAlignment;
    SetButton(ID_ALIGN_LEFT, aligned && para.alignment == ParaFormat::AlignLeft, !aligned);
    SetButton(ID_ALIGN_CENTRE, aligned && para.alignment == ParaFormat::AlignCentre, !aligned);
    SetButton(ID_ALIGN_RIGHT, aligned && para.alignment == ParaFormat::AlignRight, !aligned);

    // The label list follows the selection.
    const QSignalBlocker block(m_Labels);
    Bstr label;
    // An empty selection asks for the label of the one character at the caret.
    const std::int32_t count = std::max(end - start, 1);
    ITextLayout* layout = editing.Layout();
    if (layout && layout->GetLabel(start, count, &label) == S_OK) {
        const QString name = Qt16(label.Text());
        int index = m_Labels->findText(name, Qt::MatchExactly);
        if (index < 0)
            index = m_Labels->findText(name, Qt::MatchStartsWith);
        m_Labels->setCurrentIndex(index);
        // Comes after setCurrentIndex, which replaces the edit text with the chosen row. The full
        // label is thus shown even when the row matched just by its beginning or no row was found.
        m_Labels->setEditText(name);
    } else {
        m_Labels->setCurrentIndex(-1);
        m_Labels->setEditText(QString());
    }
    m_Labels->setEnabled(end > start);
}

void CDesignEditTextDlg::FillLabelList()
{
    // Clearing and refilling the list changes the edit text. Blocked signals keep that from
    // calling OnLabelChange, which itself calls this method.
    const QSignalBlocker block(m_Labels);
    const QString text = m_Labels->currentText();
    m_Labels->clear();
    // Added ahead of the sorted names so that it is always row 0, which the activated handler
    // reads as "no label".
    m_Labels->addItem(kNoLabel);
    if (ITextLayout* layout = m_Control->Editing().Layout()) {
        if (const ComPtr<IEnumNames> names = layout->EnumLabelNames(0, -1)) {
            Bstr name;
            QStringList found;
            while (names->Next(&name) == S_OK)
                found.push_back(Qt16(name.Text()));
            found.sort(Qt::CaseInsensitive);
            m_Labels->addItems(found);
        }
    }
    // Puts back what the user was typing, since the list is rebuilt after each change of the
    // label.
    m_Labels->setEditText(text);
}

// Changes the attributes named in the mask for the current selection, then lays the control out
// again so that the change shows.
void CDesignEditTextDlg::ApplyCharFormat(const CharFormat& format)
{
    m_Control->Editing().ApplyCharFormat(format);
    m_Control->Relayout();
}

void CDesignEditTextDlg::ApplyParaFormat(const ParaFormat& format)
{
    m_Control->Editing().ApplyParaFormat(format);
    m_Control->Relayout();
}

// Runs after the action has already toggled, so isChecked gives the state the user asked for.
// Errors go to the wrapper set up in CreateToolBar.
void CDesignEditTextDlg::OnCommand(int id)
{
    if (!m_Text)
        CheckHr(E_POINTER, IText::iid);
    const QAction* action = GetCommand(id);
    const bool checked = action && action->isChecked();
    switch (id) {
    case ID_AUTOFIT:
        CheckHr(m_Text.as<ITextLayout>()->PutAutoFit(checked ? 1 : 0), ITextLayout::iid);
        // Reached after the property was written, so a failed write keeps the indeterminate mark.
        m_Indeterminate.erase(id);
        m_Control->Relayout();
        // Needed because auto-fit decides both whether the size field is enabled and which
        // reference its text uses.
        RefreshToolBar();
        return;
    case ID_WORD_WRAP:
        // OnInitDialog reads any value other than 0 as wrapping on.
        CheckHr(m_Text.as<ITextBox>()->PutWordWrap(checked ? 3 : 0), ITextBox::iid);
        m_Indeterminate.erase(id);
        m_Control->Relayout();
        RefreshToolBar();
        return;
    case ID_BOLD:
    case ID_ITALIC:
    case ID_UNDERLINE: {
        // The click settles a mixed state: the whole selection gets the new value, so the
        // indeterminate mark goes.
        SetButton(id, checked);
        CharFormat format;
        format.mask = id == ID_BOLD     ? CharFormat::MaskBold
                      : id == ID_ITALIC ? CharFormat::MaskItalic
                                        : CharFormat::MaskUnderline;
        const std::uint32_t effect = id == ID_BOLD     ? CharFormat::EffectBold
                                     : id == ID_ITALIC ? CharFormat::EffectItalic
                                                       : CharFormat::EffectUnderline;
        // With the mask bit set, 0 switches the style off; the other styles are not in the mask
        // and keep their values.
        format.effects = checked ? effect : 0;
        ApplyCharFormat(format);
        return;
    }
    case ID_ALIGN_LEFT:
    case ID_ALIGN_CENTRE:
    case ID_ALIGN_RIGHT: {
        const std::uint32_t alignment = id == ID_ALIGN_LEFT     ? ParaFormat::AlignLeft
                                        : id == ID_ALIGN_CENTRE ? ParaFormat::AlignCentre
                                                                : ParaFormat::AlignRight;
        // The three buttons are set by hand to act as one group. Clicking the one already checked
        // has just unchecked it, and this checks it again.
        SetButton(ID_ALIGN_LEFT, id == ID_ALIGN_LEFT);
        SetButton(ID_ALIGN_CENTRE, id == ID_ALIGN_CENTRE);
        SetButton(ID_ALIGN_RIGHT, id == ID_ALIGN_RIGHT);
        ParaFormat format;
        format.mask = ParaFormat::MaskAlignment;
        format.alignment = alignment;
        ApplyParaFormat(format);
        return;
    }
    case ID_VALIGN_TOP:
    case ID_VALIGN_MIDDLE:
    case ID_VALIGN_BOTTOM: {
        const std::int32_t vertical = id == ID_VALIGN_TOP      ? ITextBox::AlignTop
                                      : id == ID_VALIGN_MIDDLE ? ITextBox::AlignMiddle
                                                               : ITextBox::AlignBottom;
        SetButton(ID_VALIGN_TOP, id == ID_VALIGN_TOP);
        SetButton(ID_VALIGN_MIDDLE, id == ID_VALIGN_MIDDLE);
        SetButton(ID_VALIGN_BOTTOM, id == ID_VALIGN_BOTTOM);
        CheckHr(m_Text.as<ITextBox>()->PutVerticalAlignment(vertical), ITextBox::iid);
        // Kept so that the control ends with the value it had before the detour through -1.
        const std::int32_t property = m_Control->GetLongProperty();
        m_Control->SetLongProperty(-1);
        m_Control->SetLongProperty(property);
        RefreshToolBar();
        return;
    }
    case ID_SIZE_UP:
        ChangeSize(kSizeStep);
        return;
    case ID_SIZE_DOWN:
        ChangeSize(-kSizeStep);
        return;
    default:
        return;
    }
}

void CDesignEditTextDlg::OnFaceChange()
{
    RunReportingErrorsAndGoOn([&] {
        PostFocusControl();
        const int index = m_Faces->currentIndex();
        if (index < 0)
            return;
        CharFormat format;
        format.mask = CharFormat::MaskFace;
        // The record holds 31 characters and the terminator.
        format.SetFace(m_Faces->itemText(index).left(CharFormat::FaceLength - 1).toStdU16String());
        ApplyCharFormat(format);
    });
}

void CDesignEditTextDlg::OnSizeChange()
{
    // Lets through typing by the user alone: UpdateFromSelection disables the field before writing
    // to it, and the field is also filled during start-up.
    if (!m_Size->isEnabled() || !m_bInitialised)
        return;
    RunReportingErrorsAndGoOn([&] {
        const double size = ParseSize(m_Size->text().toStdString());
        // A size still being typed can be too small, such as the leading "0" of "0.5". It is
        // ignored and the field left alone, so the user can finish.
        if (size < textsizes::kMinimumSize)
            return;
        CharFormat format;
        format.mask = CharFormat::MaskSize;
        format.height = size;
        // The tool bar is not refreshed here, as that would rewrite the field under the user's
        // caret.
        ApplyCharFormat(format);
    });
}

void CDesignEditTextDlg::OnSizeDelta(int delta)
{
    PostFocusControl();
    // The sign is turned round because the up arrow reports -1: -1 times -0.1 gives a step of
    // +0.1.
    RunReportingErrorsAndGoOn([&] { ChangeSize(delta * -kSizeStep); });
}

void CDesignEditTextDlg::OnKerningDelta(int delta)
{
    PostFocusControl();
    RunReportingErrorsAndGoOn([&] { ChangeKerning(delta * -kKerningStep); });
}

// The step goes through the editing object, with kMinimumSize as the lower limit, and not through
// the text of the field. The refresh then shows the resulting size.
void CDesignEditTextDlg::ChangeSize(double step)
{
    m_Control->Editing().StepSize(step, textsizes::kMinimumSize);
    m_Control->Relayout();
    RefreshToolBar();
}

// Changes the field alone; the curved text receives the kerning in accept. Up gives +0.05, by the
// same sign change as for the size.
void CDesignEditTextDlg::ChangeKerning(double step)
{
    const double kerning = textsizes::ParsePercent(m_Kerning->text().toStdString()) + step;
    m_Kerning->setText(FromStd(textsizes::FormatPercent(kerning)));
    RefreshToolBar();
}

// Gives the whole text size 1.0. It must not call RefreshToolBar: on a text that is still empty,
// that would post another reset, and so on without end.
void CDesignEditTextDlg::OnResetSize()
{
    if (!m_Text)
        return;
    CharFormat format;
    format.mask = CharFormat::MaskSize;
    format.height = 1.0;
    CheckHr(m_Text.as<IText>()->SetCharFormat(0, kWholeText, format), IText::iid);
    m_Control->Relayout();
}

// Queued because it is asked for in the middle of a selection update; the text changes once that
// update has finished. With the dialog as context, a pending call is dropped if the dialog is
// destroyed first.
void CDesignEditTextDlg::PostResetSize()
{
    QMetaObject::invokeMethod(
        this, [this] { RunReportingErrorsAndGoOn([&] { OnResetSize(); }); }, Qt::QueuedConnection);
}

// Queued so that the focus moves to the text after the list, picker or arrow has finished its own
// handling of the click.
void CDesignEditTextDlg::PostFocusControl()
{
    QMetaObject::invokeMethod(
        this, [this] { m_Control->setFocus(); }, Qt::QueuedConnection);
}

// In a single-line text Enter is replaced by 0, so the control does not receive the line break.
void CDesignEditTextDlg::OnKeyPress(char16_t& c)
{
    if (c == u'\r' && (m_nFlags & FlagSingleLine))
        c = 0;
}

void CDesignEditTextDlg::OnColourPickerNotify(CColourPicker&, std::int32_t, std::int32_t code,
                                              COLORREF colour)
{
    // Other notifications of the picker leave the text as it is.
    if (code != CPN_SELCHANGE)
        return;
    RunReportingErrorsAndGoOn([&] {
        PostFocusControl();
        CharFormat format;
        format.mask = CharFormat::MaskColor;
        format.color = colour;
        ApplyCharFormat(format);
    });
}

// Also called for each change of the edit text, so typing a name labels the selection step by
// step. Without a selection there is no range to label and the call does nothing.
void CDesignEditTextDlg::OnLabelChange(const QString& name)
{
    TextEditing& editing = m_Control->Editing();
    if (!editing.HasSelection() || !editing.Layout())
        return;
    RunReportingErrorsAndGoOn([&] {
        const QString label = name == kNoLabel ? QString() : name;
        CheckHr(editing.Layout()->SetLabel(editing.SelectionStart(),
                                           editing.SelectionEnd() - editing.SelectionStart(),
                                           Bstr(label.toStdU16String())),
                ITextLayout::iid);
        // The change may have added a name or removed the last use of one, so the list is read
        // again.
        FillLabelList();
    });
}

// Flags of 0 leave the optional buttons visible and allow line breaks. True means that the dialog
// was closed with OK and its final writes succeeded.
bool EditTextObject(IUnknown* text, QWidget* parent)
{
    CDesignEditTextDlg dialog(parent);
    dialog.SetTextObject(text, 0);
    return dialog.DoModal() == IDOK;
}
