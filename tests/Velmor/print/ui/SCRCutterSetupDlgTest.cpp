/*
 * Drives the cutter setup dialog through its child widgets, each found by its control id, while a
 * ui::ModalHook records and answers the questions it raises. The dialog works on a
 * CSCRCutter::Settings that the test passes in: opening it fills the fields from there, and only a
 * successful accept() writes them back. One test runs number triples through accept(), the other
 * clicks the browse button.
 */
#include "Velmor/print/ui/SCRCutterSetupDlg.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Dlg = CSCRCutterSetupDlg;

QLineEdit* Edit(QWidget& dialog, int id)
{
    // The controls carry their id as object name in decimal, so the id turned into text is the
    // search key.
    auto* edit = dialog.findChild<QLineEdit*>(QString::number(id));
    EXPECT_TRUE(edit) << id;
    return edit;
}

TEST(SCRCutterSetupDlg, NumbersAreCheckedInOrderAndOkTakesTheValues)
{
    struct Case
    {
        const char *from, *to, *next;
        const char* message; // none: accepted
        int focus;
    };
    // The third row breaks two rules, as 'next' 40000 is also below 'from' 40001; the message
    // shows that the range itself is checked before 'next'. Text that is no number, "x", is
    // refused like a 'from' that is too low. The last row accepts three equal numbers.
    const Case cases[] = {
        {"32766", "65530", "40000", "Batch number 'from' must be >= 32767", Dlg::IDC_FROM},
        {"32767", "65531", "40000", "Batch number 'to' must be <= 65530", Dlg::IDC_TO},
        {"40001", "40000", "40000", "Batch number 'from' must be < 'to'", Dlg::IDC_FROM},
        {"40000", "50000", "39999", "'next' batch number be between 'from' - 'to' range",
         Dlg::IDC_NEXT},
        {"40000", "50000", "50001", "'next' batch number be between 'from' - 'to' range",
         Dlg::IDC_NEXT},
        {"x", "50000", "40000", "Batch number 'from' must be >= 32767", Dlg::IDC_FROM},
        {"40000", "40000", "40000", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.next);
        CSCRCutter::Settings settings;
        Dlg dlg(settings);
        dlg.show();
        EXPECT_EQ(Edit(dlg, Dlg::IDC_FROM)->text(), "32767");
        Edit(dlg, Dlg::IDC_PATH)->setText("/batches");
        Edit(dlg, Dlg::IDC_FROM)->setText(c.from);
        Edit(dlg, Dlg::IDC_TO)->setText(c.to);
        Edit(dlg, Dlg::IDC_NEXT)->setText(c.next);
        // Pasted with control characters: the line as typing enters it.
        Edit(dlg, Dlg::IDC_LINE_1 + 2)->setText("@cla\ass\x1B");
        dlg.findChild<QCheckBox*>(QString::number(Dlg::IDC_OTHER_SIDE))->setChecked(true);
        ui::ModalHook hook;
        dlg.accept();
        if (c.message) {
            ASSERT_EQ(hook.MessageBoxes().size(), 1u);
            EXPECT_EQ(hook.MessageBoxes()[0].text, c.message);
            EXPECT_TRUE(dlg.isVisible());
            // The path was typed too and is valid, yet it stays empty: one refused number keeps
            // back all the fields.
            EXPECT_EQ(settings.from, 32767u) << "nothing taken";
            EXPECT_TRUE(settings.path.empty());
        } else {
            EXPECT_TRUE(hook.MessageBoxes().empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(settings.path, "/batches");
            EXPECT_EQ(settings.from, 40000u);
            EXPECT_EQ(settings.to, 40000u);
            EXPECT_EQ(settings.next, 40000u);
            EXPECT_TRUE(settings.otherSide);
            // The pasted text holds a bell (\a) between "cla" and "ss" and an escape at its end;
            // dropping both leaves "@class".
            EXPECT_EQ(settings.lines[2], "@class");
        }
    }
}

TEST(SCRCutterSetupDlg, BrowseAsksForTheOutputPathFromTheCurrentOne)
{
    CSCRCutter::Settings settings;
    settings.path = "/old";
    Dlg dlg(settings);
    auto* browse = dlg.findChild<QPushButton*>(QString::number(Dlg::IDC_BROWSE));
    std::vector<ui::FolderQuestion> asked;
    // Captured by reference, so changing it between the clicks changes what the same hook answers.
    int answer = IDCANCEL;
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        asked.push_back(std::get<ui::FolderQuestion>(q));
        // The folder comes along with IDCANCEL as well, so the unchanged "/old" shows that the
        // dialog goes by the button and not by the folder.
        return ui::ModalAnswer{answer, {"/new"}};
    });
    browse->click();
    EXPECT_EQ(Edit(dlg, Dlg::IDC_PATH)->text(), "/old");
    answer = IDOK;
    browse->click();
    EXPECT_EQ(Edit(dlg, Dlg::IDC_PATH)->text(), "/new");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Output path");
    EXPECT_EQ(asked[0].initialFolder, "/old");
    EXPECT_EQ(settings.path, "/old") << "only OK takes it";
}

} // namespace
