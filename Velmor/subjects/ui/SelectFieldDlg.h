#pragma once
// "Select field": the choice of one text field of a field table, for the
// commands that take a value of each record as a name. The caption and the
// text above the choice come from the caller; after OK the chosen field's
// name, in capitals, is in GetFieldName.
#include "Velmor/subjects/ui/FieldChoiceDlg.h"

class CSelectFieldDlg : public CFieldChoiceDlg
{
public:
    static constexpr int IDD = 775;

    // Empty texts keep the dialog's own caption and "Field to use".
    CSelectFieldDlg(const DetailFieldTable& fields, const std::string& caption,
                    const std::string& groupCaption, const std::string& field,
                    QWidget* parent = nullptr);

    const std::string& GetFieldName() const { return m_FieldName; }

    // OK only with a text field chosen.
    void UpdateControls() override;
    void accept() override;

private:
    std::string m_FieldName;
};
