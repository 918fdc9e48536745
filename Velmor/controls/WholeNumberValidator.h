#pragma once
// The check of a line edit that holds a whole number. What the user puts in
// at once (a paste by the keys, the edit's menu or the middle button, a
// drop) is taken only when the text it makes reads whole as a number within
// the range (WholeNumberOfText); any other is refused: the edit keeps its
// text and says so (QLineEdit::inputRejected). Keys typed one by one, and
// texts the program sets, are checked as before: as the field lets a number
// be typed (on its way to one, a value out of range dealt with when the
// field is left or its dialog's OK reads it).
#include <QIntValidator>

#include <functional>

class QLineEdit;

class CWholeNumberValidator : public QIntValidator
{
public:
    // How a typed text is checked; the whole-number check of the range
    // (QIntValidator's) when unset.
    using TypedCheck = std::function<State(QString& input, int& pos)>;

    // Watches the edit's events to tell what the user puts in at once.
    CWholeNumberValidator(int bottom, int top, QLineEdit& edit);

    void SetTypedCheck(TypedCheck check) { m_Typed = std::move(check); }
    // The number's part of a text ("40" of "40%" in a field with a suffix);
    // the whole text when unset.
    void SetNumberPart(std::function<QString(const QString&)> part) { m_Part = std::move(part); }
    // Whether the text being checked comes from a paste or a drop.
    bool IsInserting() const { return m_bInserting; }

    State validate(QString& input, int& pos) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TypedCheck m_Typed;
    std::function<QString(const QString&)> m_Part;
    bool m_bInserting = false;
};
