#pragma once
// The grid's in-place editors: a line editor for texts and numbers (with an
// input filter and, for kind 2, line breaks), one for amounts and dates
// (committing the locale's canonical form), and a drop-down list
// for choices. Each lies over its cell, hands its result to the grid when
// its edit ends (a key that ends it, or the focus going elsewhere) and goes.
#include "Velmor/controls/GridTypes.h"
#include "Velmor/controls/PickListCtrl.h"

#include <QClipboard>
#include <QLineEdit>

class CGridCtrl;
class QKeyEvent;

// The grid's code of a Qt key (GVK_NONE for keys it has none for).
std::uint32_t GridKeyOf(int key);
// The Tab (Shift+Tab) press in the event, which editors and the grid take
// as a key rather than a focus move; null for any other event.
QKeyEvent* GridTabPress(QEvent* event);
// Claims for an open editor, before any shortcut of its window, the keys it
// acts on itself: every key a line edit acts on as the running platform
// binds it (IsLineEditKey), the keys that end or cancel the edit (Escape,
// Return, Enter, Tab, and the arrows and page keys with Shift or none), and
// its own redo key Ctrl+Y. True (the event accepted) for such a shortcut
// check; false for any other event.
bool ClaimEditorKey(QEvent* event);

// What the line editors share: the cell, the ending key, arrows ending the
// edit unless the mouse started it, the end itself, and text pasted or
// dropped going in as typing could enter it.
class CGridEditBase : public QLineEdit
{
public:
    // Ends the edit with the key: hands the record to the grid, once.
    void End(std::uint32_t key, bool shift = false);
    bool HasEnded() const { return m_bEnded; }
    bool ArrowsEndEdit() const { return m_bArrowsEnd; }

protected:
    CGridEditBase(CGridCtrl* grid, std::int32_t row, std::int32_t column, const Rect& cell,
                  std::uint32_t format);
    // Shows the text, takes the focus and applies the start character.
    void Start(const QString& text, std::uint32_t startCharacter);
    // Whether a typed character is taken; the text editor filters.
    virtual bool Accepts(QChar) const { return true; }
    // Whether pasted or dropped text, as typing could enter it, is taken at
    // all (a number editor takes only a whole number, which it may trim).
    virtual bool TakesWhole(QString&) const { return true; }
    // Puts back what the editor started with (Escape).
    virtual void Restore() = 0;
    // The text committed.
    virtual std::string CommittedText() const = 0;
    // After a character was taken.
    virtual void OnCharTaken() {}
    // A typed character as the editor takes it (filter, then insert).
    void TypeCharacter(QChar character);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A drag from another program copies (see CGridCtrl::OnDragOver).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    CGridCtrl* m_pGrid;
    std::int32_t m_nRow;
    std::int32_t m_nColumn;
    Rect m_Cell;
    bool m_bLineBreaks = false;

private:
    // Copy and Cut of the selected text: as one cell's text (see
    // CGridCtrl::CopyCellText).
    void CopySelectedAsCell(bool cut);
    // Pasted or dropped text as typing could enter it (GridTextAsTyped, the
    // line breaks as pilcrows), without characters the filter refuses, or
    // nothing when the editor does not take it whole; refused tells whether
    // anything was refused.
    QString AsTyped(const QString& pasted, bool& refused) const;
    // Pastes the clipboard's text (or the selection's) as typing could
    // enter it, in place of the selected text.
    void PasteAsTyped(QClipboard::Mode mode);

    bool m_bArrowsEnd = true;
    bool m_bEnded = false;
};

class CGridTextEditor : public CGridEditBase
{
public:
    enum Filter
    {
        FILTER_ANY = 0,
        FILTER_INTEGER = 1, // digits, + and -
        FILTER_REAL = 2,    // digits, +, comma, - and point
    };
    CGridTextEditor(CGridCtrl* grid, std::int32_t row, std::int32_t column, const Rect& cell,
                    std::uint32_t format, const std::string& text, std::uint32_t startCharacter,
                    Filter filter, bool lineBreaks);

protected:
    bool Accepts(QChar character) const override;
    bool TakesWhole(QString& text) const override;
    void Restore() override;
    std::string CommittedText() const override;
    void OnCharTaken() override;

private:
    QString m_Initial;
    Filter m_nFilter;
};

// The editor of amounts (kind 6) and dates (kind 5): the value in the
// user's form; what is typed commits in the locale's canonical form.
class CGridLocaleFormEditor : public CGridEditBase
{
public:
    CGridLocaleFormEditor(CGridCtrl* grid, std::int32_t row, std::int32_t column, const Rect& cell,
                          std::uint32_t format, std::int32_t kind, const Variant& value,
                          std::uint32_t startCharacter);

protected:
    void Restore() override;
    std::string CommittedText() const override;

private:
    std::int32_t m_nKind;
    QString m_Initial;
};

// The drop-down list of a choice cell (values) or of a column's choice
// texts (texts), below the cell.
class CGridListEditor : public CPickListCtrl
{
public:
    // The items with their values; the preselected one, -1 for none.
    CGridListEditor(CGridCtrl* grid, std::int32_t row, std::int32_t column, const Rect& cell,
                    const GridChoiceList& items, std::int32_t selected, bool texts);
    void End(std::uint32_t key);
    bool HasEnded() const { return m_bEnded; }

protected:
    void OnItemClick(std::int32_t index) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CGridCtrl* m_pGrid;
    std::int32_t m_nRow;
    std::int32_t m_nColumn;
    std::int32_t m_nInitial;
    bool m_bTexts;
    bool m_bEnded = false;
};
