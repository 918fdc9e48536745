#pragma once
// The rich-text control: shows a text object with its fonts, sizes, styles,
// colours and alignments, and lets the user type in it and select ranges
// with the keyboard and the mouse. The object is edited in place through
// its interfaces (TextEditing.h); the control tells its owner of every
// caret or selection change and lets it see each typed character first.
#include "engine/TextEditing.h"

#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace mzrImage {

class CMzrTextImageCtl : public QWidget
{
public:
    explicit CMzrTextImageCtl(QWidget* parent = nullptr);
    ~CMzrTextImageCtl() override;

    // The text object shown and edited (null: nothing).
    void SetTextObject(IUnknown* text);
    IUnknown* GetTextObject() const { return m_Object.get(); }

    // Property 2: the layout generation. Setting it to -1 drops the layout,
    // and any other value lays the text out again.
    std::int32_t GetLongProperty() const { return m_Generation; }
    void SetLongProperty(std::int32_t value);

    TextEditing& Editing() { return m_Editing; }
    const TextEditing& Editing() const { return m_Editing; }
    std::int32_t GetCaret() const { return m_Editing.Caret(); }
    std::int32_t GetSelectionStart() const { return m_Editing.Anchor(); }
    std::int32_t GetSelectionEnd() const { return m_Editing.Caret(); }
    // Selects as the user does (the owner is told).
    void SetSelection(std::int32_t anchor, std::int32_t caret);

    // Called after every change of the caret or the selection: caret,
    // selection start, selection end (unordered).
    using SelectionHandler = std::function<void(std::int32_t, std::int32_t, std::int32_t)>;
    void SetSelectionHandler(SelectionHandler handler) { m_OnSelection = std::move(handler); }
    // Sees each typed character before it goes in; 0 drops it.
    using KeyPressHandler = std::function<void(char16_t&)>;
    void SetKeyPressHandler(KeyPressHandler handler) { m_OnKeyPress = std::move(handler); }

    // Types text at the caret as the keyboard does (each character through
    // the key press handler).
    void TypeText(std::u16string_view text);
    // After a change made from outside (formats, alignments): a new layout.
    void Relayout();

    // The position nearest a point of the control.
    std::int32_t PositionAt(QPointF point);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnKeyPress(QKeyEvent* event);
    void OnMousePress(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseDoubleClick(QMouseEvent* event);

    struct Paragraph
    {
        std::int32_t start = 0; // position of its first character
        std::unique_ptr<QTextLayout> layout;
    };
    void EnsureLayout();
    // Pixels for font size 1.0.
    double UnitPixels(const QRectF& area);
    double LayOut(double unitPixels, const QRectF& area, bool wrap);
    void Changed(bool notify);
    // The line that holds a position, and its paragraph.
    std::pair<const Paragraph*, QTextLine> LineOf(std::int32_t position) const;
    std::int32_t LineStep(std::int32_t position, int lines);
    // The start of the next word after position (direction 1) or of the word
    // before it (direction -1), as Ctrl with an arrow moves.
    std::int32_t WordStep(std::int32_t position, int direction) const;

    ComPtr<IUnknown> m_Object;
    TextEditing m_Editing;
    std::vector<Paragraph> m_Paragraphs;
    bool m_LayoutValid = false;
    std::int32_t m_Generation = 0;
    SelectionHandler m_OnSelection;
    KeyPressHandler m_OnKeyPress;
};

} // namespace mzrImage
