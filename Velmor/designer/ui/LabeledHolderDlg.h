#pragma once
// The labeled holder dialog: the label that names the picture a labeled
// image holder receives when a page is filled. OK is enabled only while the
// label has a character; OK writes the label as text and the same text as
// the holder's name. A failed read is reported and the dialog opens empty; a
// failed write is reported and the dialog still ends with OK.
#include "Velmor/designer/ui/DesignObjectDlg.h"
#include "engine/DesignKinds.h"

class QLineEdit;

class CDesignEditAttributeDlg : public CDesignObjectDlg
{
public:
    enum Control : int
    {
        IDD = 551,
        IDC_LABEL = 3044,
    };

    // A null holder ends the dialog with Cancel at once.
    CDesignEditAttributeDlg(ComPtr<mzrImage::ILabeledHolder> holder, QWidget* parent = nullptr);

    QLineEdit* GetLabelEdit() const { return m_Label; }
    void OnLabelChanged();
    void accept() override;

private:
    ComPtr<mzrImage::ILabeledHolder> m_Holder;
    QLineEdit* m_Label = nullptr;
};

// Runs the dialog on the object's labeled holder; true after OK.
bool EditLabeledHolder(mzrImage::IImage* object, QWidget* parent);
