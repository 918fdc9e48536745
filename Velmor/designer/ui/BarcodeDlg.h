#pragma once
// The barcode object dialog: the symbology, the text to encode (a pattern
// whose references are expanded when a page is filled, written as typed),
// the characters per inch and the bar colour. A symbology the list does not
// know shows nothing selected and is written back as it was. The characters
// per inch must be a whole number from 1 to 32767: anything else is refused
// with the framework's message and the dialog stays open. Read failures are
// reported and the dialog opens with what was read; OK then writes a value
// it could not read only when the user changed what its control showed.
// Write failures are reported and the dialog still ends with OK.
#include "Velmor/designer/ui/DesignObjectDlg.h"
#include "engine/DesignKinds.h"
#include "platform/types.h"

#include <QString>

class CColourPicker;
class CMenuListCtrl;
class QLineEdit;

class CDesignEditBarcodeDlg : public CDesignObjectDlg
{
public:
    enum Control : int
    {
        IDD = 548,
        IDC_TYPE = 3041,
        IDC_TEXT = 3042,
        IDC_CHARS_PER_INCH = 3043,
        IDC_BAR_COLOR = 3277,
    };

    // A null barcode ends the dialog with Cancel at once.
    CDesignEditBarcodeDlg(ComPtr<mzrImage::IBarcode> barcode, QWidget* parent = nullptr);

    CMenuListCtrl& GetTypeList() const { return *m_Type; }
    QLineEdit* GetTextEdit() const { return m_Text; }
    QLineEdit* GetCharsPerInchEdit() const { return m_CharsPerInch; }
    CColourPicker& GetColourPicker() const { return *m_Colour; }
    void accept() override;

private:
    ComPtr<mzrImage::IBarcode> m_Barcode;
    // As read, for a key the list does not show.
    std::int32_t m_Symbology = -1;
    CMenuListCtrl* m_Type = nullptr;
    QLineEdit* m_Text = nullptr;
    QLineEdit* m_CharsPerInch = nullptr;
    CColourPicker* m_Colour = nullptr;
    // How many values the open read, in the order symbology, text,
    // characters per inch, colour; and what the controls showed.
    int m_ValuesRead = 0;
    struct Shown
    {
        std::int32_t type = -1;
        QString text;
        QString charsPerInch;
        COLORREF colour = 0;
    } m_Shown;
};

// Runs the dialog on the object's barcode; true after OK.
bool EditBarcode(mzrImage::IImage* object, QWidget* parent);
