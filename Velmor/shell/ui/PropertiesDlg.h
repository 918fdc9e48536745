#pragma once
// The job's "File Properties" sheet with its one page, "Bitmap sizes": the
// size limit of the images stored in the job and the size of their
// previews, in KB. The caller fills the fields and reads them back after
// OK; the flags and the workspace code come back as they went in.
#include <QDialog>

#include <cstdint>
#include <string>

class QLineEdit;
class QRadioButton;
class QPushButton;

class CPropertiesDlg : public QDialog
{
public:
    explicit CPropertiesDlg(QWidget* parent);

    bool m_IndexedImages = false;
    bool m_PrimaryImageFirst = false;
    // 0: the stored images keep their size.
    std::int32_t m_SizeLimitKB = 0;
    std::int32_t m_PreviewSizeKB = 0;
    std::string m_WorkspaceCode;

    int exec() override;
    void accept() override;

    QRadioButton& KeepSize() const { return *m_Keep; }
    QRadioButton& AdjustSize() const { return *m_Adjust; }
    QLineEdit& Limit() const { return *m_Limit; }
    QLineEdit& Preview() const { return *m_Preview; }
    QPushButton& SetDefault() const { return *m_SetDefault; }
    // The page's fields from the sheet's (done by exec).
    void OnInitDialog();

private:
    void OnSetDefault();

    QRadioButton* m_Keep = nullptr;
    QRadioButton* m_Adjust = nullptr;
    QLineEdit* m_Limit = nullptr;
    QLineEdit* m_Preview = nullptr;
    QPushButton* m_SetDefault = nullptr;
};
