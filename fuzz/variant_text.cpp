// Converts arbitrary text to every type that text converts to, in a few
// locales. Whatever is accepted must turn back into text, and for the exact
// types that text must read back as the same value.
#include "platform/com/VariantChangeType.h"

#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Same(const Variant& a, const Variant& b)
{
    if (a.vt() != b.vt())
        return false;
    if (a.vt() == VT_DECIMAL)
        return a.decVal() == b.decVal();
    return std::memcmp(a.RawNumber(), b.RawNumber(), VarTypeElementSize(a.vt())) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 256)
        return 0;
    static const char* const kLocales[] = {"C", "de_DE", "en_US", "fr_FR"};
    QLocale::setDefault(QLocale(QString::fromLatin1(kLocales[data[0] % 4])));
    const Variant text =
        Variant::FromString(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const VARTYPE exact[] = {VT_I1,  VT_UI1, VT_I2,   VT_UI2, VT_I4,   VT_UI4,  VT_I8,
                             VT_UI8, VT_INT, VT_UINT, VT_CY,  VT_DATE, VT_BOOL, VT_DECIMAL};
    for (VARTYPE vt : exact) {
        Variant value;
        if (FAILED(VariantChangeType(value, text, 0, vt)))
            continue;
        Variant again;
        if (FAILED(VariantChangeType(again, value, 0, VT_BSTR)))
            std::abort();
        Variant back;
        if (FAILED(VariantChangeType(back, again, 0, vt)) || !Same(back, value)) {
            std::fprintf(stderr, "vt %u: '%s' does not read back\n", unsigned(vt),
                         again.bstrVal().ToUtf8().c_str());
            std::abort();
        }
    }
    for (VARTYPE vt : {VT_R4, VT_R8}) {
        Variant value, again;
        if (SUCCEEDED(VariantChangeType(value, text, 0, vt)) &&
            FAILED(VariantChangeType(again, value, 0, VT_BSTR)))
            std::abort();
    }
    return 0;
}
