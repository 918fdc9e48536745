#include "Velmor/controls/IntegerEdit.h"

#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/ui/MessageBox.h"

#include <QLineEdit>

#include <charconv>
#include <string>

std::optional<std::int32_t> ParseEditInteger(const QLineEdit& edit)
{
    const std::string text = edit.text().trimmed().toStdString();
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ReadEditInteger(QLineEdit& edit, std::int32_t earlier)
{
    const std::optional<std::int32_t> value = ParseEditInteger(edit);
    if (!edit.isEnabled())
        return value.value_or(earlier);
    if (!value) {
        AfxMessageBox(IDS_PARSE_INT, MB_OK | MB_ICONEXCLAMATION);
        edit.setFocus();
        edit.selectAll();
    }
    return value;
}
