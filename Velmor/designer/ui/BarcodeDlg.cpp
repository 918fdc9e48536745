/*
 * Shows a barcode object's four values in a modal dialog and writes them back on OK. The
 * constructor builds the controls, reads the barcode and remembers both how many reads succeeded
 * and what the controls then showed. accept checks the characters per inch first, since nothing
 * may be written while that number is refused, and then uses the two remembered facts to decide
 * which values to write. EditBarcode wraps this for a caller that holds a plain image object.
 */
#include "Velmor/designer/ui/BarcodeDlg.h"

#include "ErrorReporters.h"
#include "Velmor/controls/ColourPicker.h"
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/designer/DesignObjectValues.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace mzrImage;

namespace {

// The order here is the order in the list. A barcode whose key is missing here leaves the list
// without a selection, and accept then falls back on m_Symbology.
const struct
{
    std::int32_t key;
    const char* text;
} kSymbologies[] = {
    {IBarcode::Code39, "Code 39"},   {IBarcode::Code39Extended, "Extended Code 39"},
    {IBarcode::Code128, "Code 128"}, {IBarcode::Interleaved2of5, "Interleaved 2 of 5"},
    {IBarcode::Codabar, "Codabar"},
};

// The characters per inch in the edit; the framework's message, the focus
// on the edit and none when it is not a whole number from 1 to 32767.
std::optional<std::int32_t> ReadCharsPerInch(QLineEdit* edit)
{
    const QString text = edit->text().trimmed();
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // Tells a number too long for 64 bits from text that is no number, because toLongLong fails on
    // both. "99999999999999999999" is all digits and gets the range message; an empty edit gets
    // the message for a missing integer.
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    std::optional<std::int32_t> result;
    if (!ok && !digits) {
        AfxMessageBox(IDS_PARSE_INT, MB_OK | MB_ICONEXCLAMATION);
    } else if (!ok || value < 1 || value > IBarcode::MaxCharsPerInch) {
        AfxMessageBox(FormatString(IDS_PARSE_INT_RANGE, {1, IBarcode::MaxCharsPerInch}),
                      MB_OK | MB_ICONEXCLAMATION);
    } else {
        result = std::int32_t(value);
    }
    if (!result) {
        edit->setFocus();
        edit->selectAll();
    }
    return result;
}

} // namespace

CDesignEditBarcodeDlg::CDesignEditBarcodeDlg(ComPtr<IBarcode> barcode, QWidget* parent)
    : CDesignObjectDlg(IDD, "Barcode", parent), m_Barcode(std::move(barcode))
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_Type = new CMenuListCtrl(this, IDC_TYPE);
    Named(m_Type, IDC_TYPE);
    m_Text = Named(new QLineEdit(this), IDC_TEXT);
    m_CharsPerInch = Named(new QLineEdit(this), IDC_CHARS_PER_INCH);
    m_CharsPerInch->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_Colour = new CColourPicker(this, IDC_BAR_COLOR);
    Named(m_Colour, IDC_BAR_COLOR);
    m_Colour->SetDefaultText("Automatic");
    const struct
    {
        const char* label;
        QWidget* control;
    } rows[] = {
        {"&Barcode type:", m_Type},
        {"&Text to encode:", m_Text},
        {"&Characters/inch:", m_CharsPerInch},
        {"Bar c&olor:", m_Colour},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(QString::fromUtf8(r.label), this);
        label->setBuddy(r.control);
        grid->addWidget(label, row, 0);
        grid->addWidget(r.control, row++, 1);
    }
    m_Type->setMinimumSize(m_Text->sizeHint());
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    AddButtons(layout);

    // The controls exist by now, so the getters can be dereferenced even though the dialog ends
    // without reading anything.
    if (!m_Barcode) {
        EndAtOnce();
        return;
    }
    for (const auto& symbology : kSymbologies)
        m_Type->AddItem(symbology.key, symbology.text);
    std::string text;
    std::int32_t cpi = 0;
    COLORREF colour = 0;
    // The counter goes up after a read has returned, so it names the first value that failed. If
    // reading the characters per inch throws, it stays at 2, and both that value and the colour
    // keep their initial 0.
    RunReportingErrorsAndGoOn([&] {
        m_Symbology = m_Barcode->GetSymbology();
        ++m_ValuesRead;
        text = GetBarcodeText(m_Barcode.get());
        ++m_ValuesRead;
        cpi = m_Barcode->GetCharsPerInch();
        ++m_ValuesRead;
        colour = m_Barcode->GetBarColor();
        ++m_ValuesRead;
    });
    m_Type->SelectKey(m_Symbology);
    m_Text->setText(QString::fromStdString(text));
    m_CharsPerInch->setText(QString::number(cpi));
    m_Colour->SetColour(colour);
    // Taken from the controls and not from the values read, since a control may show something
    // else, such as no selection for an unlisted symbology. accept compares like with like.
    m_Shown = {m_Type->GetSelectedKey(), m_Text->text(), m_CharsPerInch->text(),
               m_Colour->GetColour()};
    m_Text->setFocus();
}

void CDesignEditBarcodeDlg::accept()
{
    const std::optional<std::int32_t> cpi = ReadCharsPerInch(m_CharsPerInch);
    if (!cpi)
        return;
    const std::int32_t selected = m_Type->GetSelectedKey();
    const std::int32_t symbology = selected >= 0 ? selected : m_Symbology;
    const std::string text = EditTextAsTyped(*m_Text);
    // The picker's default entry is not a colour the barcode can hold; it is written as 0, which
    // is black.
    const COLORREF colour = m_Colour->GetColour() == kDefaultColour ? 0 : m_Colour->GetColour();
    // A value the open could not read is written only when the user changed
    // what its control showed: the control's default would go over what the
    // barcode holds.
    const bool known[] = {
        m_ValuesRead > 0 || selected != m_Shown.type,
        m_ValuesRead > 1 || m_Text->text() != m_Shown.text,
        m_ValuesRead > 2 || m_CharsPerInch->text() != m_Shown.charsPerInch,
        m_ValuesRead > 3 || m_Colour->GetColour() != m_Shown.colour,
    };
    // A write refused in part (told) still ends with OK, so that the design
    // takes what changed.
    RunReportingErrorsAndGoOn([&] {
        // The four writes share one guarded run: when one throws, the ones after it are skipped
        // and those before it stay.
        if (known[0])
            CheckHr(m_Barcode->PutSymbology(symbology), IBarcode::iid);
        if (known[1])
            PutBarcodeText(m_Barcode.get(), text);
        if (known[2])
            CheckHr(m_Barcode->PutCharsPerInch(*cpi), IBarcode::iid);
        if (known[3])
            CheckHr(m_Barcode->PutBarColor(colour), IBarcode::iid);
    });
    QDialog::accept();
}

bool EditBarcode(IImage* object, QWidget* parent)
{
    // An object that is no barcode gives a null pointer here, which the constructor answers by
    // ending the dialog, so the result is false.
    CDesignEditBarcodeDlg dialog(ComPtr<IImage>(object).query<IBarcode>(), parent);
    return dialog.exec() == QDialog::Accepted;
}
