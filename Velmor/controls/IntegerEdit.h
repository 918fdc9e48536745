#pragma once
// Whole numbers typed into a dialog's edits, read as the dialog framework
// reads them: the number or, for anything else, its message.
#include <cstdint>
#include <optional>

class QLineEdit;

// The integer an edit holds: surrounding blanks allowed; nothing for
// anything else (an empty edit included).
std::optional<std::int32_t> ParseEditInteger(const QLineEdit& edit);

// The integer of an edit that OK takes; anything else is refused with
// "Please enter an integer.", the focus and the text selected. An edit the
// user cannot change at the moment is not checked: it keeps the earlier
// value when it holds no integer.
std::optional<std::int32_t> ReadEditInteger(QLineEdit& edit, std::int32_t earlier);
