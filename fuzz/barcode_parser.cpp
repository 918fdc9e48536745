// Types arbitrary keys into the barcode parser: characters (any code point,
// also ones no keyboard makes), Enter, other keys and the silence timer running
// out, chosen by the input's bytes. What the parser says it would swallow it
// must swallow; what it hands back to the focus window are only the "/" and
// "%" it held back; a finished code is well-formed UTF-8; and a parser inside
// a code has its silence timer running.
#include "Velmor/shell/BarcodeParser.h"

#include "TextFunctions.h"

#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bool timerRunning = false;
    BarcodeParser parser({
        [](const BCEvent& event) {
            const std::string& text = event.m_Text;
            Check(IsValidUtf8(text));
        },
        [](char32_t c, const BarcodeKeyData&) { Check(c == U'/' || c == U'%'); },
        [&](std::int32_t ms) {
            Check(ms == BarcodeParser::kSilenceMs);
            timerRunning = true;
        },
        [&] { timerRunning = false; },
    });
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b == 0xFF) {
            if (parser.IsTimerRunning())
                parser.BarcodeTimeout();
        } else if (b == 0xFE || b == 0xFD) {
            const int key = b == 0xFE ? BarcodeParser::VK_RETURN : (i + 1 < size ? data[++i] : 0);
            const bool would = parser.WouldSwallowKeyDown(key);
            Check(parser.OnBarcodeKeyDown(key) == would);
        } else {
            char32_t c = b;
            if (b == 0xFC && i + 4 < size) {
                c = char32_t(data[i + 1]) | char32_t(data[i + 2]) << 8 |
                    char32_t(data[i + 3]) << 16 | char32_t(data[i + 4]) << 24;
                i += 4;
            }
            BarcodeKeyData key;
            key.key = int(c);
            const bool would = parser.WouldSwallowChar(c);
            Check(parser.OnBarcodeChar(c, key) == would);
        }
        Check(parser.IsTimerRunning() == timerRunning);
        Check(parser.GetState() == BarcodeParser::Idle || timerRunning);
        const std::string text = parser.GetText();
        Check(IsValidUtf8(text));
    }
    return 0;
}
