#pragma once
// The dialogs of the designer's File commands: the kind of a new template
// (for a designer of any kind; group templates are made without it) and the
// four descriptive texts of the template's header.
#include "Velmor/designer/Design.h"

#include <QDialog>

class CDesignTemplate;
class QLineEdit;

class CDesignNewDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 580,
        IDC_PACK_LAYOUT = 3078,
        IDC_PACK_PLATE = 3079,
        IDC_PACK_PLATE_SIZED = 3080,
        IDC_SHEET_LAYOUT = 3081,
        IDC_COMPOSITE_PAGE = 3105,
        IDC_COMPOSITE_BLOCK = 3106,
        IDC_COMPOSITE_BOARD = 3107,
        IDC_SUBJECT_STRIP = 3415,
        IDC_FOLDER_HEADER = 3416,
    };

    explicit CDesignNewDlg(QWidget* parent = nullptr);
    // The kind of the button pressed; DesignKindAny until one was.
    DesignKind GetKind() const { return m_Kind; }

private:
    DesignKind m_Kind = DesignKindAny;
};

class CDesignPropertiesDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 590,
        IDC_DESCRIPTION = 3091,
        IDC_KEY = 3092,
        IDC_PRICE_CODE = 3093,
        IDC_SIZE_CODE = 3376,
    };

    CDesignPropertiesDlg(CDesignTemplate& design, QWidget* parent = nullptr);
    // Copies the texts into the template, which is then modified when one of
    // them changed.
    void accept() override;

    QLineEdit* GetDescription() const { return m_Description; }
    QLineEdit* GetKey() const { return m_Key; }
    QLineEdit* GetPriceCode() const { return m_PriceCode; }
    QLineEdit* GetSizeCode() const { return m_SizeCode; }

private:
    CDesignTemplate& m_Design;
    QLineEdit* m_Description;
    QLineEdit* m_Key;
    QLineEdit* m_PriceCode;
    QLineEdit* m_SizeCode;
};
