#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/IndexLineSettings.h"
#include "Velmor/shell/ui/FolderListEditor.h"
#include "Velmor/shell/ui/IndexLineSetupDlg.h"
#include "Velmor/shell/ui/NotesDlg.h"
#include "Velmor/shell/ui/PropertiesDlg.h"
#include "Velmor/shell/ui/ShellDialogIds.h"
#include "Velmor/shell/ui/TemplatePathsDlg.h"
#include "Velmor/controls/GridCtrl.h"
#include "ShellDialogDriving.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(NotesDlg, ReadOnlyNotesHaveNoOkAndTheEditedTextComesBack)
{
    CNotesDlg viewer("first line", false, nullptr);
    EXPECT_TRUE(viewer.Edit().isReadOnly());
    EXPECT_FALSE(viewer.Buttons().button(QDialogButtonBox::Ok)->isVisibleTo(&viewer));

    CNotesDlg editor("first line", true, nullptr);
    editor.show();
    EXPECT_EQ(editor.Edit().textCursor().position(), 10);
    editor.Edit().appendPlainText("second line");
    editor.accept();
    EXPECT_EQ(editor.m_Notes, "first line\nsecond line");

    // Pasted control characters stay out of the notes; TABs and line breaks,
    // which the editor types itself, stay in.
    QApplication::clipboard()->setText(QString::fromUtf8("\ta\ab\x1B\r\nc\x7F"));
    editor.Edit().moveCursor(QTextCursor::End);
    editor.Edit().paste();
    editor.accept();
    EXPECT_EQ(editor.m_Notes, "first line\nsecond line\tab\nc");
}

// No limit shows 4096 greyed and comes back as 0; "Set as default" stores the
// preview size at once, whatever the sheet's answer.
TEST(PropertiesDlg, LimitPreviewAndTheDefaultPreviewSize)
{
    const std::uint32_t formerDefault = CAppOptions::Instance().m_DefaultDraftSize;
    {
        CPropertiesDlg sheet(nullptr);
        sheet.m_PreviewSizeKB = 2048;
        sheet.m_WorkspaceCode = "WS";
        sheet.OnInitDialog();
        EXPECT_EQ(sheet.Limit().text(), "4096");
        EXPECT_FALSE(sheet.Limit().isEnabled());
        EXPECT_TRUE(sheet.KeepSize().isChecked());
        sheet.Preview().setText("512");
        Click(&sheet.SetDefault());
        sheet.reject();
        EXPECT_EQ(CAppOptions::Instance().m_DefaultDraftSize, 524288u);
        EXPECT_EQ(sheet.m_PreviewSizeKB, 2048);
    }
    {
        CPropertiesDlg sheet(nullptr);
        sheet.m_PreviewSizeKB = 1;
        sheet.OnInitDialog();
        sheet.accept();
        EXPECT_EQ(sheet.m_SizeLimitKB, 0);
        EXPECT_EQ(sheet.m_PreviewSizeKB, 1);
    }
    {
        CPropertiesDlg sheet(nullptr);
        sheet.m_SizeLimitKB = 300;
        sheet.OnInitDialog();
        EXPECT_TRUE(sheet.AdjustSize().isChecked());
        EXPECT_TRUE(sheet.Limit().isEnabled());
        sheet.Limit().setText("700");
        sheet.accept();
        EXPECT_EQ(sheet.m_SizeLimitKB, 700);
    }
    CAppOptions::Instance().m_DefaultDraftSize = formerDefault;
}

// The job keeps a budget's bytes in 32 bits: 4,194,303 KiB at the most. A
// larger number cannot be typed in full, and one that can is refused with its
// message by OK and by "Set as default", which then keep what they had.
TEST(PropertiesDlg, BudgetsAboveWhatTheJobKeepsAreRefused)
{
    const std::uint32_t formerDefault = CAppOptions::Instance().m_DefaultDraftSize;
    std::vector<std::string> boxes;
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (const auto* box = std::get_if<ui::MessageBoxQuestion>(&q))
            boxes.push_back(box->text);
        return ui::ModalAnswer{IDOK, {}};
    });
    CPropertiesDlg sheet(nullptr);
    sheet.m_SizeLimitKB = 300;
    sheet.m_PreviewSizeKB = 2048;
    sheet.OnInitDialog();
    for (QLineEdit* edit : {&sheet.Limit(), &sheet.Preview()}) {
        edit->clear();
        QTest::keyClicks(edit, "50000000");
        EXPECT_EQ(edit->text(), "5000000");
    }
    CAppOptions::Instance().m_DefaultDraftSize = 1024;
    Click(&sheet.SetDefault());
    EXPECT_EQ(CAppOptions::Instance().m_DefaultDraftSize, 1024u);
    sheet.Preview().setText("4194303");
    sheet.accept();
    EXPECT_NE(sheet.result(), QDialog::Accepted) << "the limit is too large";
    EXPECT_EQ(sheet.m_SizeLimitKB, 300);
    EXPECT_EQ(sheet.m_PreviewSizeKB, 2048);
    EXPECT_EQ(boxes, std::vector<std::string>(2, "Please enter an integer between 0 and 4194303."));

    Click(&sheet.SetDefault());
    EXPECT_EQ(CAppOptions::Instance().m_DefaultDraftSize, 4194303u * 1024u);
    sheet.Limit().setText("4194303");
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.m_SizeLimitKB, 4194303);
    EXPECT_EQ(sheet.m_PreviewSizeKB, 4194303);
    EXPECT_EQ(boxes.size(), 2u);
    CAppOptions::Instance().m_DefaultDraftSize = formerDefault;
}

// The folders come split at TAB and trimmed; OK joins every row, empty ones
// included, and no row at all gives an empty text.
TEST(TemplatePathsDlg, SplitsTrimsAndJoinsTheFolders)
{
    std::string text = "/one\t  /two  \t/three";
    {
        CTemplatePathsDlg dialog(text, nullptr);
        EXPECT_EQ(dialog.List().Texts(), (std::vector<std::string>{"/one", "/two", "/three"}));
        dialog.List().OnNew();
        dialog.accept();
    }
    EXPECT_EQ(text, "/one\t/two\t/three\t");
    {
        CTemplatePathsDlg dialog(text, nullptr);
        EXPECT_EQ(dialog.List().Texts().size(), 4u);
        dialog.List().Grid().SetFocusCell(0, 1);
        dialog.reject();
    }
    EXPECT_EQ(text, "/one\t/two\t/three\t");
    {
        CTemplatePathsDlg dialog(text, nullptr);
        while (!dialog.List().Texts().empty()) {
            dialog.List().Grid().SetFocusCell(0, 1);
            dialog.List().OnRemove();
        }
        dialog.accept();
    }
    EXPECT_EQ(text, "");
}

class IndexLineDlg : public CIndexLineSetupDlg
{
public:
    using CIndexLineSetupDlg::CIndexLineSetupDlg;
    int TrackTokenMenu() override { return chosen; }
    int chosen = 0;
};

// Tokens replace the selection; OK stores the fields, Cancel nothing, and a
// height that is not a number is refused with the framework's message.
TEST(IndexLineSetupDlg, TokensOkCancelAndBadNumbers)
{
    IndexLineSettings settings;
    {
        IndexLineDlg dialog(nullptr, settings);
        EXPECT_EQ(dialog.TextEdit().text(), "@f @D @T @n @q @p");
        dialog.TextEdit().setSelection(3, 2);
        dialog.chosen = 9;
        Click(&dialog.TokenButton());
        EXPECT_EQ(dialog.TextEdit().text(), "@f @q @T @n @q @p");
        dialog.reject();
    }
    EXPECT_EQ(settings.m_Text, "@f @D @T @n @q @p");
    {
        IndexLineDlg dialog(nullptr, settings);
        dialog.TextEdit().setText("@F");
        dialog.HeightEdit().setText("abc");
        ui::ModalHook hook;
        dialog.accept();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Please enter an integer.");
        EXPECT_EQ(settings.m_Text, "@f @D @T @n @q @p");
        // Pasted with control characters: the line as typing enters it.
        dialog.TextEdit().setText("@\aF\x1B");
        dialog.HeightEdit().setText("9");
        dialog.GapEdit().setText("120");
        dialog.PositionCombo().setCurrentIndex(2);
        dialog.AlignCombo().setCurrentIndex(1);
        dialog.accept();
    }
    EXPECT_EQ(settings.m_Height, 9);
    EXPECT_EQ(settings.m_Gap, 120);
    EXPECT_EQ(settings.m_Position, 2);
    EXPECT_EQ(settings.m_Align, 1);
    EXPECT_EQ(settings.m_Text, "@F");
    EXPECT_STREQ(CIndexLineSetupDlg::Token(1), "@F");
    EXPECT_STREQ(CIndexLineSetupDlg::Token(10), "");
}

} // namespace
