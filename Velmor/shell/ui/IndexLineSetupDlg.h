#pragma once
// "Index Line": the height, gap, place, alignment and token pattern of the
// line printed beside each image. OK stores them in the program's index-line
// settings (in memory; they reach the profile at exit).
#include "Velmor/shell/IndexLineSettings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class CIndexLineSetupDlg : public QDialog
{
public:
    explicit CIndexLineSetupDlg(QWidget* parent,
                                IndexLineSettings& settings = IndexLineSettings::Instance());

    // The token of the menu item (1 to 9), "" for another number.
    static const char* Token(int item);
    // Puts the token of item in place of the text's selection, undoably.
    void InsertToken(int item);
    // The token menu at the button; the chosen item, 0 for none. Tests
    // replace it.
    virtual int TrackTokenMenu();

    QLineEdit& HeightEdit() const { return *m_Height; }
    QLineEdit& GapEdit() const { return *m_Gap; }
    QComboBox& PositionCombo() const { return *m_Position; }
    QComboBox& AlignCombo() const { return *m_Align; }
    QLineEdit& TextEdit() const { return *m_Text; }
    QPushButton& TokenButton() const { return *m_Tokens; }

    // Refuses a height or gap that is not a whole number with a message and
    // the focus on the field.
    void accept() override;

private:
    IndexLineSettings& m_Settings;
    QLineEdit* m_Height = nullptr;
    QLineEdit* m_Gap = nullptr;
    QComboBox* m_Position = nullptr;
    QComboBox* m_Align = nullptr;
    QLineEdit* m_Text = nullptr;
    QPushButton* m_Tokens = nullptr;
};
