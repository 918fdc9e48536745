#pragma once
// The choice of the subject text field whose values the change-case command
// rewrites, and the form: upper case, lower case or capitalised names. OK
// stores the choice in the run's change-case settings.
#include "Velmor/subjects/ui/FieldChoiceDlg.h"

class QButtonGroup;

class CDetailsChangeCaseDlg : public CFieldChoiceDlg
{
public:
    CDetailsChangeCaseDlg(const CTheDocument& document, QWidget* parent = nullptr);

    void accept() override;
    // OK only for a text field.
    void UpdateControls() override;

private:
    QButtonGroup* m_Form = nullptr;
};
