/*
 * Reads a compact style notation into optional settings, writes the settings back as text, and
 * applies them to a character format. Parsing eats a string view from the front: the cutting
 * helpers remove what they return, so the order of their calls is the grammar. A setting that was
 * not given stays distinct from one switched off, so applying a style touches just the fields it
 * names.
 */
#include "Velmor/render/TextStyleSpec.h"

#include "TextFunctions.h"
#include "platform/com/Bstr.h"

namespace {

// Three runs of digits, each after whatever is not a digit; a missing one is
// 0, and each keeps its low 8 bits (the remainder is taken digit by digit,
// so no length of digits overflows).
COLORREF ParseColor(std::string_view text)
{
    static constexpr std::string_view Digits = "0123456789";
    std::uint32_t parts[3] = {};
    for (std::uint32_t& part : parts) {
        // Without a further digit the search gives npos; the minimum then empties the text, and
        // the remaining parts stay 0.
        text.remove_prefix(std::min(text.size(), text.find_first_of(Digits)));
        // "300" goes 3, 30, then 300 & 0xFF = 44.
        for (char c : TakeSpanIncluding(text, Digits))
            part = (part * 10 + std::uint32_t(c - '0')) & 0xFF;
    }
    // Red is the low byte, as COLORREF has it: "255 128 0" gives 0x0080FF.
    return parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

int OnOrOff(std::string_view& text)
{
    return TakeChar(text, '-') ? -1 : 1;
}

void Apply(int setting, std::uint32_t maskBit, std::uint32_t effectBit,
           mzrImage::CharFormat& format)
{
    // Not given leaves both mask and effect as they are, while off clears the effect but still
    // sets the mask bit, so that the cleared effect counts.
    if (setting == 0)
        return;
    format.mask |= maskBit;
    if (setting > 0)
        format.effects |= effectBit;
    else
        format.effects &= ~effectBit;
}

} // namespace

std::string TakeSpanIncluding(std::string_view& text, std::string_view set)
{
    // npos is the largest size, so the minimum takes the whole text when no other character ends
    // the run.
    const std::size_t n = std::min(text.size(), text.find_first_not_of(set));
    std::string span(text.substr(0, n));
    text.remove_prefix(n);
    return span;
}

std::string TakeSpanExcluding(std::string_view& text, std::string_view set)
{
    const std::size_t n = std::min(text.size(), text.find_first_of(set));
    std::string span(text.substr(0, n));
    text.remove_prefix(n);
    return span;
}

bool TakeChar(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

void TextStyleSpec::Parse(std::string_view text)
{
    *this = TextStyleSpec();
    while (!text.empty()) {
        TakeSpanIncluding(text, " \t\n\r");
        // Each token needs a slash of its own: in "//B I" the "I" has none, so reading stops after
        // bold.
        if (TakeSpanIncluding(text, "/").empty())
            break;
        if (text.empty())
            break;
        // A letter that is not ASCII is one UTF-8 character, skipped whole.
        const char letter = text.front();
        text.remove_prefix(std::max<std::size_t>(1, Utf8CharOffset(text, 1)));
        const char token = letter >= 'a' && letter <= 'z' ? char(letter - 'a' + 'A') : letter;
        // In the order of the letters in "BIUS", since the index found there picks the setting.
        int* const settings[] = {&bold, &italic, &underline, &strikeout};
        if (const std::size_t which = std::string_view("BIUS").find(token);
            which != std::string_view::npos) {
            *settings[which] = OnOrOff(text);
            any = true;
        } else if (token == 'C') {
            TakeSpanIncluding(text, ": \t");
            color = ParseColor(TakeSpanExcluding(text, "/"));
            hasColor = any = true;
        } else if (token == 'F') {
            TakeSpanIncluding(text, ": \t");
            face = TrimBlanks(TakeSpanExcluding(text, "/"));
            hasFace = any = true;
        }
    }
    // "255 0 0" stops the loop at its missing slash with the text intact and is read here as red.
    // Text of blanks alone has been used up by then and leaves any false.
    if (!any && !text.empty()) {
        color = ParseColor(TakeSpanExcluding(text, "/"));
        hasColor = any = true;
    }
}

std::string TextStyleSpec::Format() const
{
    std::string text;
    const std::pair<int, char> settings[] = {
        {bold, 'B'}, {italic, 'I'}, {underline, 'U'}, {strikeout, 'S'}};
    // Bold on and italic off give "//B//I-". The braces build a string of two characters, the
    // letter and "-".
    for (const auto& [setting, letter] : settings)
        if (setting != 0)
            (text += "//") += setting > 0 ? std::string(1, letter) : std::string{letter, '-'};
    if (hasColor)
        text += "//C " + std::to_string(color & 0xFF) + ' ' + std::to_string((color >> 8) & 0xFF) +
                ' ' + std::to_string((color >> 16) & 0xFF);
    if (hasFace)
        text += "//F " + face;
    return text;
}

void TextStyleSpec::ApplyTo(mzrImage::CharFormat& format) const
{
    using mzrImage::CharFormat;
    if (!any)
        return;
    if (hasColor) {
        format.color = color;
        format.mask |= CharFormat::MaskColor;
    }
    if (hasFace) {
        format.SetFace(Bstr::FromUtf8(face).Text());
        format.mask |= CharFormat::MaskFace;
    }
    Apply(bold, CharFormat::MaskBold, CharFormat::EffectBold, format);
    Apply(italic, CharFormat::MaskItalic, CharFormat::EffectItalic, format);
    Apply(underline, CharFormat::MaskUnderline, CharFormat::EffectUnderline, format);
    Apply(strikeout, CharFormat::MaskStrikeOut, CharFormat::EffectStrikeOut, format);
}
