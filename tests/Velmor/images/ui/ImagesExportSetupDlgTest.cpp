// The set-up dialog of the images export, driven as the user drives it: what
// it shows of the settings, which controls each choice greys, the sample file
// name, the look-up tables and what OK writes back (and Cancel does not).
#include "Velmor/images/ui/ImagesExportSetupDlg.h"

#include "DialogDriving.h"
#include "Velmor/controls/ColourPicker.h"
#include "Velmor/images/ImagesExportSettings.h"
#include "Velmor/images/ui/LUTsDlg.h"
#include "Velmor/controls/GridCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Dlg = CImagesExportSetupDlg;

// Reads a line edit by its control id. The result is used at once without a check, so the id has
// to belong to a QLineEdit of this dialog; labels and combo boxes are read through Control
// directly.
std::string Text(QWidget& dialog, int id)
{
    return Control<QLineEdit>(dialog, id)->text().toStdString();
}

// The texts come in list order, so comparing the result with an expected vector checks order and
// count as well as wording.
std::vector<std::string> Items(QComboBox* box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i).toStdString());
    return items;
}

// Settings with two look-up tables. Each has a name, which the settings' lutName refers to, and a
// text, which the box shows: "w" is listed as Warm and "c" as Cool. With "[none]" at index 0 of
// the box, Warm is index 1 and Cool index 2.
ImagesExportSettings WithTables()
{
    ImagesExportSettings settings;
    for (const char* name : {"w", "c"}) {
        LutEntry entry;
        entry.m_Name = name;
        // The std::string makes this a comparison of characters; two const char pointers would be
        // compared by address.
        entry.m_Text = name == std::string("w") ? "Warm" : "Cool";
        settings.luts.Add(entry);
    }
    return settings;
}

TEST(ImagesExportSetupDlg, NothingStoredShowsTheDefaults)
{
    ImagesExportSettings settings;
    Dlg dialog(settings);
    EXPECT_EQ(dialog.windowTitle(), "Images Export Setup");
    EXPECT_TRUE(Control<QRadioButton>(dialog, Dlg::IDC_FORMAT)->isChecked());
    EXPECT_EQ(Text(dialog, Dlg::IDC_WIDTH), "1");
    EXPECT_EQ(Text(dialog, Dlg::IDC_EXTENSION), "jpg");
    // The sample is made for number 3: no prefix, a width of 1 so no zeros in front, no postfix,
    // then a dot and the extension.
    EXPECT_EQ(Control<QLabel>(dialog, Dlg::IDC_SAMPLE)->text(), "3.jpg");
    QComboBox* type = Control<QComboBox>(dialog, Dlg::IDC_TYPE);
    EXPECT_EQ(Items(type),
              (std::vector<std::string>{"JPEG (JPG)", "PNG (PNG)", "TIFF (TIF)", "TARGA (TGA)",
                                        "Windows bitmap (BMP)", "PCX (PCX)", "MacPict (PCT)"}));
    EXPECT_EQ(type->currentText(), "JPEG (JPG)");
    EXPECT_TRUE(Control<QRadioButton>(dialog, Dlg::IDC_BITS_24)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(dialog, Dlg::IDC_SAME_SIZE)->isChecked());
    // The size edits show their stored values even though "same size" is chosen.
    EXPECT_EQ(Text(dialog, Dlg::IDC_SIZE_X), "100");
    EXPECT_EQ(Text(dialog, Dlg::IDC_SIZE_Y), "100");
    EXPECT_EQ(Text(dialog, Dlg::IDC_DPI), "75");
    QComboBox* lut = Control<QComboBox>(dialog, Dlg::IDC_LUT);
    EXPECT_EQ(Items(lut), std::vector<std::string>{"[none]"});
    EXPECT_EQ(lut->currentIndex(), 0);
    EXPECT_FALSE(Control<QCheckBox>(dialog, Dlg::IDC_SHARPEN)->isChecked());
    EXPECT_EQ(Items(Control<QComboBox>(dialog, Dlg::IDC_KERNEL)),
              (std::vector<std::string>{"3", "5", "7"}));
    EXPECT_EQ(Control<QComboBox>(dialog, Dlg::IDC_KERNEL)->currentText(), "3");
    EXPECT_EQ(Text(dialog, Dlg::IDC_STRENGTH), "50");
    EXPECT_FALSE(Control<QCheckBox>(dialog, Dlg::IDC_TRANSPARENCY)->isChecked());
}

// Each choice greys the controls that only its other side uses; the
// extension stays open whatever the name is made of.
TEST(ImagesExportSetupDlg, EachChoiceGreysWhatItDoesNotUse)
{
    ImagesExportSettings settings;
    Dlg dialog(settings);
    // One choice and the controls that hang on it: choose(true) must enable all of them and
    // choose(false) must grey them. The functions hold the dialog by reference, so the rules may
    // not outlive it.
    struct Rule
    {
        const char* name;
        std::function<void(bool)> choose;
        std::vector<int> controls;
    };
    const Rule rules[] = {
        {"name format",
         [&](bool on) {
             // The checked radio button of an exclusive group cannot be unchecked by
             // setChecked(false), so each side is chosen by checking its own button.
             Control<QRadioButton>(dialog, on ? Dlg::IDC_FORMAT : Dlg::IDC_ORIGINAL)
                 ->setChecked(true);
         },
         {Dlg::IDC_PREFIX, Dlg::IDC_WIDTH, Dlg::IDC_POSTFIX, Dlg::IDC_SAMPLE}},
        {"to size",
         [&](bool on) {
             Control<QRadioButton>(dialog, on ? Dlg::IDC_TO_SIZE : Dlg::IDC_SAME_SIZE)
                 ->setChecked(true);
         },
         {Dlg::IDC_SIZE_X, Dlg::IDC_SIZE_Y}},
        {"sharpen",
         [&](bool on) { Control<QCheckBox>(dialog, Dlg::IDC_SHARPEN)->setChecked(on); },
         {Dlg::IDC_KERNEL, Dlg::IDC_STRENGTH}},
        {"transparency",
         [&](bool on) { Control<QCheckBox>(dialog, Dlg::IDC_TRANSPARENCY)->setChecked(on); },
         {Dlg::IDC_TRANSPARENCY_COLOR}},
    };
    for (const Rule& rule : rules) {
        // On, off and on again covers the change in both directions. The name format is already
        // chosen when the dialog opens, so its first round checks the opening state; the other
        // three start off, so theirs is already a change.
        for (const bool on : {true, false, true}) {
            SCOPED_TRACE(std::string(rule.name) + (on ? " on" : " off"));
            rule.choose(on);
            // isEnabled is also false when a parent widget is disabled, so greying a whole group
            // would pass here as well.
            for (int id : rule.controls)
                EXPECT_EQ(Control<QWidget>(dialog, id)->isEnabled(), on) << id;
        }
    }
    // The name format rule was left on by its last round, so this is a real switch to the original
    // names.
    Control<QRadioButton>(dialog, Dlg::IDC_ORIGINAL)->setChecked(true);
    EXPECT_TRUE(Control<QLineEdit>(dialog, Dlg::IDC_EXTENSION)->isEnabled());
}

TEST(ImagesExportSetupDlg, TheSampleFollowsWhatIsTyped)
{
    ImagesExportSettings settings;
    Dlg dialog(settings);
    QLabel* sample = Control<QLabel>(dialog, Dlg::IDC_SAMPLE);
    // keyClicks sends key events, so the text goes through the edit's own input handling, which
    // setText bypasses.
    QTest::keyClicks(Control<QLineEdit>(dialog, Dlg::IDC_PREFIX), "IMG");
    // The width opens as 1; without emptying it first, the typed 4 would be added to that digit.
    Control<QLineEdit>(dialog, Dlg::IDC_WIDTH)->setText("");
    QTest::keyClicks(Control<QLineEdit>(dialog, Dlg::IDC_WIDTH), "4");
    QTest::keyClicks(Control<QLineEdit>(dialog, Dlg::IDC_POSTFIX), "_a");
    // Number 3 filled up to four digits is 0003, placed between the prefix IMG and the postfix _a.
    EXPECT_EQ(sample->text(), "IMG0003_a.jpg");
    Control<QLineEdit>(dialog, Dlg::IDC_EXTENSION)->clear();
    EXPECT_EQ(sample->text(), "IMG0003_a") << "no dot without an extension, as written";
    Control<QLineEdit>(dialog, Dlg::IDC_WIDTH)->setText("12");
    // A width of 12 is cut to 9 in the sample too: eight zeros and the 3.
    EXPECT_EQ(sample->text(), "IMG000000003_a");
}

// Choosing a type puts its own extension in the box, and the sample follows;
// the box shows what is stored until the type changes.
TEST(ImagesExportSetupDlg, TheExtensionFollowsTheType)
{
    ImagesExportSettings settings;
    // Differs from the jpg that the JPEG type puts in the box, so the check below shows that
    // opening the dialog does not replace a stored extension.
    settings.extension = "jpeg";
    Dlg dialog(settings);
    QComboBox* type = Control<QComboBox>(dialog, Dlg::IDC_TYPE);
    EXPECT_EQ(Text(dialog, Dlg::IDC_EXTENSION), "jpeg");
    for (const auto& [name, extension] :
         {std::pair{"PNG (PNG)", "png"}, {"MacPict (PCT)", "pct"}, {"JPEG (JPG)", "jpg"}}) {
        // The round starts from JPEG and returns to it last, so every step really changes the
        // index.
        type->setCurrentIndex(type->findText(name));
        EXPECT_EQ(Text(dialog, Dlg::IDC_EXTENSION), extension) << name;
        EXPECT_EQ(Control<QLabel>(dialog, Dlg::IDC_SAMPLE)->text().toStdString(),
                  std::string("3.") + extension);
    }
    type->setCurrentIndex(type->findText("PNG (PNG)"));
    // The sample names the file the run writes: an ending of another picture
    // type gives way to the type's own, a typed dot is not doubled.
    for (const auto& [postfix, extension, sample] : {std::tuple{"", "jpg", "3.png"},
                                                     {"", ".JPG", "3.png"},
                                                     {"", "web.jpg", "3.web.png"},
                                                     {"", ".img", "3.img"},
                                                     {"_web.jpg", "", "3_web.png"},
                                                     {"", ".", "3"}}) {
        // Both edits are set in each case, so nothing carries over from the one before. For
        // example, postfix "_web.jpg" with no extension makes 3_web.jpg, whose ending gives way to
        // the type's: 3_web.png. In contrast, ".img" is not one of the picture endings and stays,
        // and a lone dot counts as no extension.
        Control<QLineEdit>(dialog, Dlg::IDC_POSTFIX)->setText(postfix);
        Control<QLineEdit>(dialog, Dlg::IDC_EXTENSION)->setText(extension);
        EXPECT_EQ(Control<QLabel>(dialog, Dlg::IDC_SAMPLE)->text().toStdString(), sample)
            << postfix << "|" << extension;
    }
    // The box keeps what is typed.
    Control<QLineEdit>(dialog, Dlg::IDC_EXTENSION)->setText(".JPG");
    dialog.accept();
    // 75 is the stored value of the PNG choice. The extension beside it is stored as typed,
    // although the sample would show a png name for it.
    EXPECT_EQ(settings.type, 75);
    EXPECT_EQ(settings.extension, ".JPG");
}

// OK takes every control into the settings; Cancel takes none. Choosing
// "original" keeps the name parts, which the export still uses.
TEST(ImagesExportSetupDlg, OkWritesEveryControlBackAndCancelNothing)
{
    ImagesExportSettings settings = WithTables();
    settings.prefix = "P";
    // Cancel goes first, while the settings are still untouched; the OK round changes them for
    // good, and the dialog after the loop opens on the result.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // A copy, because the dialog writes into the settings object it was given.
        const ImagesExportSettings before = settings;
        Dlg dialog(settings);
        // This greys the name parts, but setText still works on a disabled edit, and OK takes
        // their texts all the same.
        Control<QRadioButton>(dialog, Dlg::IDC_ORIGINAL)->setChecked(true);
        Control<QLineEdit>(dialog, Dlg::IDC_WIDTH)->setText("0");
        // Pasted with control characters: name parts as typing enters them.
        Control<QLineEdit>(dialog, Dlg::IDC_POSTFIX)->setText("_\ax");
        QComboBox* type = Control<QComboBox>(dialog, Dlg::IDC_TYPE);
        // The type has to be set before the extension, because choosing a type overwrites the
        // extension box.
        type->setCurrentIndex(type->findText("TIFF (TIF)"));
        // The literal is split because a hex escape takes in every hex digit that follows it:
        // unsplit, the two f's would become part of the escape. The escape character is dropped on
        // the way in, which leaves "tiff".
        Control<QLineEdit>(dialog, Dlg::IDC_EXTENSION)
            ->setText("ti\x1B"
                      "ff");
        Control<QRadioButton>(dialog, Dlg::IDC_BITS_8)->setChecked(true);
        Control<QRadioButton>(dialog, Dlg::IDC_TO_SIZE)->setChecked(true);
        Control<QLineEdit>(dialog, Dlg::IDC_SIZE_X)->setText("640");
        // The spaces around the number are accepted, and 480 is stored.
        Control<QLineEdit>(dialog, Dlg::IDC_SIZE_Y)->setText(" 480 ");
        Control<QLineEdit>(dialog, Dlg::IDC_DPI)->setText("300");
        // Index 2 is Cool, after "[none]" and Warm, so the name stored is "c".
        Control<QComboBox>(dialog, Dlg::IDC_LUT)->setCurrentIndex(2);
        Control<QCheckBox>(dialog, Dlg::IDC_SHARPEN)->setChecked(true);
        // Index 1 of 3, 5, 7 is the kernel size 5 expected in the sharpen values below.
        Control<QComboBox>(dialog, Dlg::IDC_KERNEL)->setCurrentIndex(1);
        Control<QLineEdit>(dialog, Dlg::IDC_STRENGTH)->setText("120");
        Control<QCheckBox>(dialog, Dlg::IDC_TRANSPARENCY)->setChecked(true);
        // The picker is looked up by its object name, which is the control id in decimal.
        dialog.findChild<CColourPicker*>(QString::number(Dlg::IDC_TRANSPARENCY_COLOR))
            ->SetColour(RGB(0, 200, 0));
        ok ? dialog.accept() : dialog.reject();
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        if (!ok) {
            EXPECT_EQ(settings.keepFileName, before.keepFileName);
            EXPECT_EQ(settings.type, before.type);
            EXPECT_EQ(settings.width, before.width);
            EXPECT_EQ(settings.lutName, before.lutName);
            EXPECT_EQ(settings.sharpen, before.sharpen);
            EXPECT_EQ(settings.transparencyUse, before.transparencyUse);
            continue;
        }
        EXPECT_TRUE(settings.keepFileName);
        EXPECT_EQ(settings.prefix, "P") << "kept while greyed";
        EXPECT_EQ(settings.numberWidth, 1) << "0 is stored as 1";
        // The bell character between the underscore and the x is gone.
        EXPECT_EQ(settings.postfix, "_x");
        EXPECT_EQ(settings.extension, "tiff");
        EXPECT_EQ(settings.type, 3);
        EXPECT_EQ(settings.bits, 8);
        EXPECT_FALSE(settings.sameSize);
        EXPECT_EQ(settings.width, 640);
        EXPECT_EQ(settings.height, 480);
        EXPECT_EQ(settings.dpi, 300);
        EXPECT_EQ(settings.lutName, "c");
        EXPECT_EQ(settings.sharpen, (SharpenValues{true, 5, 120}));
        EXPECT_TRUE(settings.transparencyUse);
        EXPECT_EQ(settings.transparencyColor, RGB(0, 200, 0));
    }
    // A width of 12 is stored as 9.
    Dlg dialog(settings);
    // The settings now hold the original-name choice from the OK round, so the width is greyed
    // here and is still stored, limited to the range 1 to 9.
    Control<QLineEdit>(dialog, Dlg::IDC_WIDTH)->setText("12");
    dialog.accept();
    EXPECT_EQ(settings.numberWidth, 9);
}

// What the settings hold is what the dialog opens with: a type it does not
// offer shows the first, a table that is gone from the list "[none]", and
// OK then clears the table's name.
TEST(ImagesExportSetupDlg, StoredChoicesShowAndAGoneTableIsCleared)
{
    ImagesExportSettings settings = WithTables();
    settings.type = 56;
    settings.lutName = "w";
    settings.sharpen = {true, 7, 20};
    {
        // This dialog is closed without accept, so the settings keep what was put in them above.
        Dlg dialog(settings);
        EXPECT_EQ(Control<QComboBox>(dialog, Dlg::IDC_TYPE)->currentText(), "MacPict (PCT)");
        QComboBox* lut = Control<QComboBox>(dialog, Dlg::IDC_LUT);
        EXPECT_EQ(Items(lut), (std::vector<std::string>{"[none]", "Warm", "Cool"}));
        EXPECT_EQ(lut->currentText(), "Warm");
        EXPECT_EQ(Control<QComboBox>(dialog, Dlg::IDC_KERNEL)->currentText(), "7");
        EXPECT_EQ(Text(dialog, Dlg::IDC_STRENGTH), "20");
        // The greying follows the stored sharpen switch at opening, not only a later click on the
        // check box.
        EXPECT_TRUE(Control<QComboBox>(dialog, Dlg::IDC_KERNEL)->isEnabled());
    }
    // 2 matches none of the types offered, so the box falls back to its first entry.
    settings.type = 2;
    settings.lutName = "gone";
    Dlg dialog(settings);
    EXPECT_EQ(Control<QComboBox>(dialog, Dlg::IDC_TYPE)->currentText(), "JPEG (JPG)");
    EXPECT_EQ(Control<QComboBox>(dialog, Dlg::IDC_LUT)->currentText(), "[none]");
    dialog.accept();
    // OK stores what the box shows, so the unknown 2 becomes JPEG's 10.
    EXPECT_EQ(settings.type, 10);
    EXPECT_EQ(settings.lutName, "");
}

// The table button opens the list on the table the box shows; after OK the
// box lists the tables anew and shows the one chosen there.
TEST(ImagesExportSetupDlg, TheTableButtonEditsTheListAndChoosesFromIt)
{
    ImagesExportSettings settings = WithTables();
    settings.lutName = "c";
    Dlg dialog(settings);
    QComboBox* lut = Control<QComboBox>(dialog, Dlg::IDC_LUT);
    // No row has this value, so the check below also fails if the list never opens.
    std::int32_t openedOn = -1;
    // Set up before the click, because the list is driven while the click is still being handled:
    // the lines after it read the outcome straight away.
    WhenOpen<CLUTsDlg>([&](CLUTsDlg& list) {
        // Read before OnNew, which adds a table and can move the focus.
        openedOn = list.GetGrid().GetFocusCell().row;
        list.OnNew();
        list.GetGrid().EndEditing();
        // Warm is row 1 of the grid and Cool row 2, so the new table is row 3; column 1 holds the
        // text that the box lists.
        list.GetGrid().SetItemText(3, 1, "Sepia");
        list.accept();
    });
    Control<QPushButton>(dialog, Dlg::IDC_LUT_LIST)->click();
    EXPECT_EQ(openedOn, 2) << "the row of Cool";
    EXPECT_EQ(Items(lut), (std::vector<std::string>{"[none]", "Warm", "Cool", "Sepia"}));
    EXPECT_EQ(lut->currentText(), "Sepia");
    dialog.accept();
    // An assertion that ends the test, since the next line reads the third table.
    ASSERT_EQ(settings.luts.GetCount(), 3);
    // The new table's name is given by the list dialog, so it is read back from the settings
    // instead of being spelled out.
    EXPECT_EQ(settings.lutName, settings.luts.GetAt(2).m_Name);
}

// The size, resolution and strength take whole numbers only: anything else
// is refused with its message, the dialog stays open and nothing is taken. A
// greyed edit is not asked and keeps what the settings held.
TEST(ImagesExportSetupDlg, OnlyWholeNumbersAreTaken)
{
    for (const int id : {Dlg::IDC_SIZE_X, Dlg::IDC_SIZE_Y, Dlg::IDC_DPI, Dlg::IDC_STRENGTH}) {
        SCOPED_TRACE(id);
        ImagesExportSettings settings;
        // Together with the sharpen switch, this makes all four edits usable; a greyed one would
        // be passed over and no message would come.
        settings.sameSize = false;
        settings.sharpen.m_On = true;
        Dlg dialog(settings);
        // The dialog must be shown first, or the isVisible check below could not tell that a
        // refused OK left it open.
        dialog.show();
        Control<QLineEdit>(dialog, id)->clear();
        // A valid change beside the bad one: if OK took anything before refusing, bits would be 8
        // and not 24.
        Control<QRadioButton>(dialog, Dlg::IDC_BITS_8)->setChecked(true);
        ui::ModalHook hook;
        dialog.accept();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Please enter an integer.");
        EXPECT_TRUE(dialog.isVisible());
        // The refusal also puts the focus on the edit that has to be corrected.
        EXPECT_EQ(dialog.focusWidget(), Control<QLineEdit>(dialog, id));
        EXPECT_EQ(settings.bits, 24) << "nothing taken";
    }
    ImagesExportSettings settings;
    settings.width = 320;
    Dlg dialog(settings);
    Control<QLineEdit>(dialog, Dlg::IDC_SIZE_X)->clear(); // greyed: same size
    ui::ModalHook hook;
    dialog.accept();
    EXPECT_TRUE(hook.MessageBoxes().empty());
    // The emptied edit was skipped, so the width is still the 320 set above.
    EXPECT_EQ(settings.width, 320);
}

} // namespace
