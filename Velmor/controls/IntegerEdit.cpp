/*
 * Turns a line edit's text into a number between INT32_MIN and INT32_MAX, or into nothing after
 * sending the user back to the edit.
 */
#include "Velmor/controls/IntegerEdit.h"

#include "TypedText.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/ui/MessageBox.h"

#include <QLineEdit>

#include <climits>

std::optional<std::int32_t> ParseEditInteger(const QLineEdit& edit)
{
    return WholeNumberOfText(edit.text().toStdString(), INT32_MIN, INT32_MAX);
}

std::optional<std::int32_t> ReadEditInteger(QLineEdit& edit, std::int32_t earlier)
{
    const std::optional<std::int32_t> value = ParseEditInteger(edit);
    // Tested before the message, since a disabled edit cannot take the focus for a correction.
    if (!edit.isEnabled())
        return value.value_or(earlier);
    if (!value) {
        AfxMessageBox(IDS_PARSE_INT, MB_OK | MB_ICONEXCLAMATION);
        edit.setFocus();
        edit.selectAll();
    }
    return value;
}
