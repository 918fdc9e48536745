#pragma once
// What the designer's object dialogs share: the dialog's number and caption,
// the OK and Cancel buttons, and the end at once with Cancel when the object
// lacks the interface the dialog edits.
#include <QDialog>
#include <QString>

#include <cstdint>

class QBoxLayout;
class QPushButton;

class CDesignObjectDlg : public QDialog
{
public:
    // Cancel at once, without showing, when the object was missing.
    int exec() override;

    QPushButton* GetOkButton() const { return m_Ok; }

protected:
    CDesignObjectDlg(int idd, const char* caption, QWidget* parent);

    // The dialog has nothing to edit: exec ends it with Cancel.
    void EndAtOnce() { m_bEndAtOnce = true; }
    bool IsEndingAtOnce() const { return m_bEndAtOnce; }
    // OK and Cancel at the end of the layout.
    void AddButtons(QBoxLayout* layout);

    template <class W>
    static W* Named(W* widget, int id)
    {
        widget->setObjectName(QString::number(id));
        return widget;
    }

private:
    bool m_bEndAtOnce = false;
    QPushButton* m_Ok = nullptr;
};
