/*
 * Copies the two grid groups of the designer settings into controls, and back on OK. The page's
 * constructor builds both groups, connects their check boxes and then loads the settings, so the
 * controls are filled before the sheet is shown. OK goes through the overridden accept, which
 * closes the sheet only once Store has read both spacings. Cancel leaves the settings as they
 * were, since Store is the one place here that writes them.
 */
#include "Velmor/designer/ui/DesignOptionsDlg.h"

#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/DesignerStrings.h"
#include "platform/ui/StringTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The widgets belong to their Qt parents, so the returned Group holds plain pointers that are good
// as long as the page lives.
CDesignOptionsGridPpg::Group MakeGroup(QWidget* page, QVBoxLayout* layout, const QString& title,
                                       const QStringList& units, int firstId)
{
    auto* box = new QGroupBox(title, page);
    auto* form = new QFormLayout(box);
    CDesignOptionsGridPpg::Group g;
    g.automatic = new QCheckBox(QStringLiteral("Automatic spacing"), box);
    g.spacing = new QLineEdit(box);
    g.units = new QComboBox(box);
    // Store keeps the position in this list as the unit, so the order of the entries matters:
    // "Percent" is 2 for the layouts and 1 for the designs.
    g.units->addItems(units);
    g.subdivisions = new QSpinBox(box);
    // A stored count outside this range is clamped when Load sets it, and the next OK stores the
    // clamped number.
    g.subdivisions->setRange(0, 1000);
    // Ids as the dialog numbers its controls: check, spacing, units, subdivisions.
    g.automatic->setObjectName(QString::number(firstId));
    g.spacing->setObjectName(QString::number(firstId + 1));
    g.units->setObjectName(QString::number(firstId + 2));
    // The one id below firstId: 3283 gives 3283, 3284 and 3285 to the first three controls and
    // 3282 to this one.
    g.subdivisions->setObjectName(QString::number(firstId - 1));
    form->addRow(g.automatic);
    auto* row = new QHBoxLayout;
    row->addWidget(g.spacing);
    row->addWidget(g.units);
    form->addRow(QStringLiteral("Gridline every:"), row);
    form->addRow(QStringLiteral("Subdivisions:"), g.subdivisions);
    layout->addWidget(box);
    return g;
}

} // namespace

CDesignOptionsGridPpg::CDesignOptionsGridPpg(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_Layouts = MakeGroup(
        this, layout, QStringLiteral("Layouts"),
        {QStringLiteral("Inche(s)"), QStringLiteral("Cm"), QStringLiteral("Percent")}, 3283);
    m_Designs = MakeGroup(this, layout, QStringLiteral("Designs/Items"),
                          {QStringLiteral("Units"), QStringLiteral("Percent")}, 3279);
    // Both groups must exist by now, since UpdateEnabling reads both whichever box is toggled.
    for (QCheckBox* box : {m_Layouts.automatic, m_Designs.automatic})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    Load();
}

void CDesignOptionsGridPpg::Load()
{
    const DesignerSettings& s = GetDesignerSettings();
    m_Layouts.automatic->setChecked(s.gridAbsoluteAuto);
    m_Layouts.spacing->setText(QString::number(s.gridAbsoluteSpacing));
    m_Layouts.units->setCurrentIndex(s.gridAbsoluteUnits);
    m_Layouts.subdivisions->setValue(s.gridAbsoluteSubdivisions);
    m_Designs.automatic->setChecked(s.gridAbstractAuto);
    m_Designs.spacing->setText(QString::number(s.gridAbstractSpacing));
    m_Designs.units->setCurrentIndex(s.gridAbstractUnits);
    m_Designs.subdivisions->setValue(s.gridAbstractSubdivisions);
    // toggled is emitted only when a box changes its state, so a setting equal to the box's
    // initial state would otherwise leave the fields unadjusted.
    UpdateEnabling();
}

bool CDesignOptionsGridPpg::Store()
{
    bool layoutsOk = false, designsOk = false;
    const float layouts = m_Layouts.spacing->text().toFloat(&layoutsOk);
    const float designs = m_Designs.spacing->text().toFloat(&designsOk);
    // Both texts are read before anything is written, so one bad spacing leaves both groups'
    // settings alone. toFloat reads by the C locale: "1.5" passes and "1,5" does not.
    if (!layoutsOk || !designsOk)
        return false;
    DesignerSettings& s = GetDesignerSettings();
    s.gridAbsoluteAuto = m_Layouts.automatic->isChecked();
    s.gridAbsoluteSpacing = layouts;
    s.gridAbsoluteUnits = m_Layouts.units->currentIndex();
    s.gridAbsoluteSubdivisions = m_Layouts.subdivisions->value();
    s.gridAbstractAuto = m_Designs.automatic->isChecked();
    s.gridAbstractSpacing = designs;
    s.gridAbstractUnits = m_Designs.units->currentIndex();
    s.gridAbstractSubdivisions = m_Designs.subdivisions->value();
    return true;
}

void CDesignOptionsGridPpg::UpdateEnabling()
{
    for (const Group* g : {&m_Layouts, &m_Designs}) {
        const bool manual = !g->automatic->isChecked();
        g->spacing->setEnabled(manual);
        g->units->setEnabled(manual);
        g->subdivisions->setEnabled(manual);
    }
}

CDesignOptionsDlg::CDesignOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(LoadString(IDS_OPTIONS_CAPTION)));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    m_Grid = new CDesignOptionsGridPpg(tabs);
    tabs->addTab(m_Grid, QStringLiteral("Grid"));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so this connection reaches the override below, which may keep the sheet
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CDesignOptionsDlg::accept()
{
    // A spacing that is not a number keeps the sheet open.
    if (!m_Grid->Store())
        return;
    QDialog::accept();
}

bool RunDesignerOptions(QWidget* parent)
{
    CDesignOptionsDlg dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}
