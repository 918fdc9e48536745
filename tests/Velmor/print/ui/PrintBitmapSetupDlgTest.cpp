/*
 * Drives the bitmap set-up dialog offscreen through its controls and checks what it shows and what
 * it writes back. Controls are found by their numeric id, which serves as the object name. The
 * tests start from the options of OptionsWithTables, which the dialog takes by reference and
 * changes on an accepted OK, so each check compares those options before and after. The last test
 * opens the dialog from the print set-up, where a timer has to be queued before the click that
 * blocks in the modal dialog.
 */
#include "Velmor/print/ui/PrintBitmapSetupDlg.h"

#include "Velmor/print/PrinterResources.h"
#include "Velmor/print/ui/PrintSetupDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

namespace {

using Dlg = CPrintBitmapSetupDlg;

// Looks a control up by its id written in decimal. A missing or wrongly typed control is recorded
// as a failure with its id, and null is returned.
template <class W>
W* Control(QWidget& dialog, int id)
{
    W* w = dialog.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// The values are codes, not list rows: format 3 shows as TIFF, which is row 1, and rotation 2 as
// the button with id IDC_ROTATE_0 + 2.
CPrintOptions OptionsWithTables()
{
    CPrintOptions options;
    options.m_BitmapDPI = 200;
    options.m_BitmapFormat = 3;
    options.m_BitmapRotate = 2;
    options.m_Sharpen = SharpenValues{false, 5, 80};
    for (const char* name : {"Warm", "Cool"}) {
        LutEntry entry;
        entry.m_Name = name;
        entry.m_Text = std::string(name) + " tones";
        options.m_LutChoice.Add(entry);
    }
    // The option holds a table's name, while the list shows its text, "Cool tones".
    options.m_LUT = "Cool";
    return options;
}

TEST(PrintBitmapSetupDlg, ShowsTheOptionsAndWritesThemBackOnOk)
{
    CPrintOptions options = OptionsWithTables();
    Dlg dlg(options);
    auto* dpi = Control<QComboBox>(dlg, Dlg::IDC_DPI);
    auto* format = Control<QComboBox>(dlg, Dlg::IDC_FORMAT);
    // This list's object name is the id with "list" appended, so Control would not find it.
    auto* lut = dlg.findChild<QComboBox*>(QString::number(Dlg::IDC_LUT) + "list");
    auto* sharpen = Control<QCheckBox>(dlg, Dlg::IDC_SHARPEN);
    auto* kernel = Control<QComboBox>(dlg, Dlg::IDC_KERNEL);
    ASSERT_TRUE(lut);
    EXPECT_EQ(dpi->currentText(), "200");
    QStringList formats;
    for (int i = 0; i < format->count(); ++i)
        formats << format->itemText(i);
    EXPECT_EQ(formats, QStringList({"JPEG", "TIFF", "TARGA", "PNG", "Windows bitmap (BMP)"}));
    EXPECT_EQ(format->currentText(), "TIFF");
    EXPECT_TRUE(Control<QRadioButton>(dlg, Dlg::IDC_ROTATE_0 + 2)->isChecked());
    // The two tables of the options plus the "[none]" line in front of them.
    EXPECT_EQ(lut->count(), 3);
    EXPECT_EQ(lut->itemText(0), "[none]");
    EXPECT_EQ(lut->currentText(), "Cool tones");
    EXPECT_FALSE(kernel->isEnabled()) << "sharpening is off";
    sharpen->click();
    EXPECT_TRUE(kernel->isEnabled());
    EXPECT_TRUE(Control<QSpinBox>(dlg, Dlg::IDC_STRENGTH)->isEnabled());

    dpi->setCurrentText("150");
    format->setCurrentIndex(3);
    Control<QRadioButton>(dlg, Dlg::IDC_ROTATE_0 + 3)->setChecked(true);
    lut->setCurrentIndex(0);
    kernel->setCurrentIndex(2);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(options.m_BitmapDPI, 150);
    // Row 3 is PNG and its stored code is 75; a row number must not be written into the option.
    EXPECT_EQ(options.m_BitmapFormat, 75);
    EXPECT_EQ(options.m_BitmapRotate, 3);
    EXPECT_EQ(options.m_LUT, "") << "[none] stores no table";
    // The click above switched sharpening on, kernel row 2 stores 7, and the strength of 80 was
    // left alone.
    EXPECT_EQ(options.m_Sharpen, (SharpenValues{true, 7, 80}));
}

// A refused resolution must leave all options as they were, not only the resolution.
TEST(PrintBitmapSetupDlg, AResolutionOfZeroOrNoNumberKeepsTheDialogOpen)
{
    for (const char* text : {"0", "-5", "abc"}) {
        CPrintOptions options = OptionsWithTables();
        Dlg dlg(options);
        // Shown first, because isVisible below tells a refused OK from an accepted one, which
        // would hide the dialog.
        dlg.show();
        Control<QComboBox>(dlg, Dlg::IDC_DPI)->setCurrentText(text);
        // A second, valid change: that format 3 survives shows that nothing is written before the
        // resolution is accepted.
        Control<QComboBox>(dlg, Dlg::IDC_FORMAT)->setCurrentIndex(0);
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible()) << text;
        EXPECT_EQ(options.m_BitmapDPI, 200) << text;
        EXPECT_EQ(options.m_BitmapFormat, 3) << text;
    }
}

TEST(PrintBitmapSetupDlg, ANewFormatGivesThePrintSetupItsExtension)
{
    CPrintOptions options = OptionsWithTables();
    // "jpeg" does not fit the TIFF format on purpose: if it survives the first round, an unchanged
    // format leaves the extension alone.
    options.m_FilenameExt = "jpeg";
    CPrintSetupDlg setup(options, false);
    auto* ext = Control<QLineEdit>(setup, IDC_SETUP_EXT);
    auto* button = Control<QPushButton>(setup, IDC_SETUP_BITMAP_SETUP);
    // The timer is queued before the button is clicked, because the click returns only when the
    // modal dialog has closed. The timer then fires inside that dialog's event loop.
    auto choose = [](int line) {
        QTimer::singleShot(0, [line] {
            auto* dlg = dynamic_cast<Dlg*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dlg);
            dlg->findChild<QComboBox*>(QString::number(Dlg::IDC_FORMAT))->setCurrentIndex(line);
            dlg->accept();
        });
    };
    setup.findChild<QRadioButton*>(QString::number(IDC_SETUP_DEST_BITMAP))->setEnabled(true);
    // click() does nothing on a disabled button, so it is enabled by hand.
    button->setEnabled(true);
    choose(1); // TIFF again: unchanged
    button->click();
    EXPECT_EQ(ext->text(), "jpeg");
    choose(3);
    button->click();
    EXPECT_EQ(ext->text(), "png");
    EXPECT_EQ(options.m_BitmapFormat, 75);
}

} // namespace
