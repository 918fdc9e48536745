/*
 * Exercises a property bag that keeps variants as values of a registry key. What Write stores is
 * checked with plain registry calls, and Read is checked against values put there by the bag and
 * by such calls. The access asked for in Open matters: opening to write creates a missing key,
 * opening to read does not. The last two tests cover reference counting and the wide-character
 * registry functions with tree deletion.
 */
#include "PropertyBagReg.h"

#include "platform/com/Stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared by the write and read tests. The write test deletes the key before it starts but the read
// test does not, so values left by the former may still be there.
constexpr const char* kKey = "Software\\Harrowick\\Clasmont\\Print\\BagTest";

// The stored form of a value, read back with the narrow registry functions.
struct Stored
{
    // The status of the open if that failed, otherwise of the query. The type and bytes mean
    // something only with ERROR_SUCCESS.
    LSTATUS result;
    DWORD type;
    std::string bytes;
};

Stored StoredValue(const char* name)
{
    HKEY key = nullptr;
    // Members in braces are initialised in order, so the key is opened as part of filling in the
    // result.
    Stored s{RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key), REG_NONE, {}};
    if (s.result != ERROR_SUCCESS)
        return s;
    char data[256] = {};
    DWORD size = sizeof data;
    // The size goes in as the capacity, 256, and comes back as the stored length. For a string
    // that includes the terminating zero, so the bytes are taken by length and not as a C string.
    s.result = RegQueryValueEx(key, name, nullptr, &s.type, reinterpret_cast<BYTE*>(data), &size);
    s.bytes.assign(data, size);
    RegCloseKey(key);
    return s;
}

std::string Dword(DWORD n)
{
    // The four bytes as they lie in memory, which is how a REG_DWORD is handed back.
    return std::string(reinterpret_cast<const char*>(&n), 4);
}

} // namespace

TEST(PropertyBagReg, WritesEachTypeInItsForm)
{
    // The result is ignored because the key need not exist yet.
    DeleteRegistryTree(HKEY_CURRENT_USER, kKey);
    mzr::PropertyBagReg bag;
    ASSERT_EQ(bag.Open(HKEY_CURRENT_USER, kKey, KEY_SET_VALUE), S_OK);

    const std::string longText(100, 'x');
    struct Case
    {
        const char* name;
        // Integers from zero up and booleans become a REG_DWORD, with true stored as 1. Negative
        // numbers do not fit that unsigned form and go in as decimal text: -5 is stored as "-5"
        // with its zero, three bytes.
        Variant value;
        DWORD type;
        // Text is stored as UTF-8 with its terminating zero: the seven bytes of the umlaut word
        // make 8. Its literal is split before the last letter because "e" is a hex digit and would
        // be read as part of the escape \x9F.
        std::string bytes;
    } cases[] = {
        {"i4", Variant::FromI4(42), REG_DWORD, Dword(42)},
        {"negative", Variant::FromI4(-5), REG_SZ, std::string("-5", 3)},
        {"i1", Variant::FromI1(-128), REG_SZ, std::string("-128", 5)},
        {"i2", Variant::FromI2(7), REG_DWORD, Dword(7)},
        {"int", Variant::FromInt(0), REG_DWORD, Dword(0)},
        {"ui1", Variant::FromUI1(200), REG_DWORD, Dword(200)},
        {"ui2", Variant::FromUI2(60000), REG_DWORD, Dword(60000)},
        {"ui4", Variant::FromUI4(4000000000u), REG_DWORD, Dword(4000000000u)},
        {"bool", Variant::FromBool(true), REG_DWORD, Dword(1)},
        {"false", Variant::FromBool(false), REG_DWORD, Dword(0)},
        {"text",
         Variant::FromString("Gr\xC3\xBC\xC3\x9F"
                             "e"),
         REG_SZ,
         std::string("Gr\xC3\xBC\xC3\x9F"
                     "e",
                     8)},
        {"empty text", Variant::FromBstr(Bstr()), REG_SZ, std::string(1, '\0')},
        {"long", Variant::FromString(longText), REG_SZ, longText + '\0'},
    };
    for (auto& c : cases) {
        // Widening char by char is right for ASCII names, which these all are.
        const std::u16string name(c.name, c.name + std::strlen(c.name));
        EXPECT_EQ(bag.Write(name.c_str(), &c.value), S_OK) << c.name;
        const Stored s = StoredValue(c.name);
        EXPECT_EQ(s.result, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(s.type, c.type) << c.name;
        EXPECT_EQ(s.bytes, c.bytes) << c.name;
    }

    Variant real = Variant::FromR8(1.5), currency = Variant::FromCy(CY::FromRaw(1));
    // Floating-point and currency values have no stored form, and a refused write must leave no
    // value behind.
    EXPECT_EQ(bag.Write(u"real", &real), E_FAIL);
    EXPECT_EQ(bag.Write(u"cy", &currency), E_FAIL);
    EXPECT_EQ(StoredValue("real").result, ERROR_FILE_NOT_FOUND);

    Variant empty, null = Variant::Null();
    // Writing an empty or null variant deletes the value. Deleting one that was never there is
    // still a success.
    EXPECT_EQ(bag.Write(u"never there", &empty), S_OK);
    EXPECT_EQ(bag.Write(u"i4", &null), S_OK);
    EXPECT_EQ(StoredValue("i4").result, ERROR_FILE_NOT_FOUND);

    mzr::PropertyBagReg closed;
    EXPECT_EQ(closed.Write(u"x", &real), E_FAIL);
    // A bag that is already open refuses a second Open.
    EXPECT_EQ(bag.Open(HKEY_CURRENT_USER, kKey, KEY_SET_VALUE), E_UNEXPECTED);
}

TEST(PropertyBagReg, ReadsBackThroughTheAskedType)
{
    {
        // The inner scope ends the writer's life before the reader opens the key.
        mzr::PropertyBagReg writer;
        ASSERT_EQ(writer.Open(HKEY_CURRENT_USER, kKey, KEY_SET_VALUE), S_OK);
        Variant values[] = {Variant::FromI4(-5), Variant::FromUI4(4000000000u),
                            Variant::FromString(std::string(100, 'y')), Variant::FromI2(7),
                            Variant::FromString("abc")};
        const char16_t* names[] = {u"negative", u"big", u"long", u"small", u"word"};
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(writer.Write(names[i], &values[i]), S_OK);
        HKEY key;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        const BYTE bytes[] = {1, 2, 3};
        // Write does not produce these two types, so they are put in directly to see Read refuse
        // them.
        ASSERT_EQ(RegSetValueEx(key, "binary", 0, REG_BINARY, bytes, 3), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, "expand", 0, REG_EXPAND_SZ, bytes, 3), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    mzr::PropertyBagReg bag;
    ASSERT_EQ(bag.Open(HKEY_CURRENT_USER, kKey, KEY_QUERY_VALUE), S_OK);
    struct Case
    {
        const char16_t* name;
        // Read takes the wanted type from the variant passed in. VT_EMPTY asks for the stored
        // form: VT_BSTR for text, VT_UI4 for a number.
        VARTYPE asked;
        HRESULT result;
        // The type afterwards. A failed read leaves the variant empty, not with its old content.
        VARTYPE vt;
    } cases[] = {
        {u"negative", VT_I4, S_OK, VT_I4},
        {u"negative", VT_EMPTY, S_OK, VT_BSTR},
        {u"big", VT_EMPTY, S_OK, VT_UI4},
        {u"big", VT_I4, S_OK, VT_I4}, // the stored bits, as the signed type asked
        {u"small", VT_I2, S_OK, VT_I2},
        {u"small", VT_EMPTY, S_OK, VT_UI4},
        {u"small", VT_BSTR, S_OK, VT_BSTR},
        {u"long", VT_EMPTY, S_OK, VT_BSTR},
        {u"word", VT_I4, DISP_E_TYPEMISMATCH, VT_EMPTY},
        {u"missing", VT_I4, E_INVALIDARG, VT_EMPTY},
        {u"binary", VT_EMPTY, E_FAIL, VT_EMPTY},
        {u"expand", VT_BSTR, E_FAIL, VT_EMPTY},
    };
    for (const auto& c : cases) {
        // Filled with values that are not in the registry, so that the variant carries the type
        // asked for.
        Variant value;
        if (c.asked == VT_I4)
            value = Variant::FromI4(99);
        else if (c.asked == VT_I2)
            value = Variant::FromI2(99);
        else if (c.asked == VT_BSTR)
            value = Variant::FromString("old");
        EXPECT_EQ(bag.Read(c.name, &value, nullptr), c.result) << int(c.asked);
        EXPECT_EQ(value.vt(), c.vt) << int(c.asked);
    }

    Variant value = Variant::FromI4(0);
    ASSERT_EQ(bag.Read(u"negative", &value, nullptr), S_OK);
    // Stored as the text "-5" and turned back into a number because VT_I4 was asked.
    EXPECT_EQ(value.lVal(), -5);
    value = Variant();
    ASSERT_EQ(bag.Read(u"big", &value, nullptr), S_OK);
    EXPECT_EQ(value.ulVal(), 4000000000u);
    value = Variant();
    ASSERT_EQ(bag.Read(u"long", &value, nullptr), S_OK);
    EXPECT_EQ(value.bstrVal().ToUtf8(), std::string(100, 'y'));

    mzr::PropertyBagReg closed;
    value = Variant::FromI4(3);
    EXPECT_EQ(closed.Read(u"negative", &value, nullptr), E_INVALIDARG);
    EXPECT_TRUE(value.IsEmpty());
    // Opening for reading must report the missing key, not create it.
    EXPECT_EQ(
        closed.Open(HKEY_CURRENT_USER, "Software\\Harrowick\\Clasmont\\Nowhere", KEY_QUERY_VALUE),
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST(PropertyBagReg, InterfacesAndCount)
{
    // Made with new because the last Release deletes it. The count starts at 1 and the two
    // successful queries raise it to 3, so the releases return 2, 1 and 0.
    auto* bag = new mzr::PropertyBagReg;
    void* p = nullptr;
    EXPECT_EQ(bag->QueryInterface(IPropertyBag::iid, &p), S_OK);
    EXPECT_EQ(p, static_cast<IPropertyBag*>(bag));
    EXPECT_EQ(bag->QueryInterface(IUnknown::iid, &p), S_OK);
    // A failed query clears the pointer and adds no reference.
    EXPECT_EQ(bag->QueryInterface(IStream::iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(bag->Release(), 2u);
    EXPECT_EQ(bag->Release(), 1u);
    EXPECT_EQ(bag->Release(), 0u); // deleted: the sanitizer sees any later use
}

TEST(PropertyBagReg, WideRegistryAccessAndTreeDeletion)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Harrowick\\Clasmont\\Tree\\A\\B", 0,
                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string text = u"\u00FCber\U0001F600";
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The emoji takes two UTF-16 units, so the text has 6, and with the terminating zero 7 units
    // or 14 bytes.
    const DWORD size = DWORD((text.size() + 1) * 2);
    EXPECT_EQ(RegSetValueWide(key, u"w", 0, REG_SZ, bytes, size), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueWide(key, u"w", 0, 11, bytes, size), ERROR_INVALID_DATATYPE);

    DWORD type = 0, needed = 4;
    char16_t small[2];
    // The buffer holds 4 bytes. The call fails but reports the 14 needed, so a caller can allocate
    // and ask again.
    EXPECT_EQ(RegQueryValueWide(key, u"w", nullptr, &type, reinterpret_cast<BYTE*>(small), &needed),
              ERROR_MORE_DATA);
    EXPECT_EQ(needed, size);
    char16_t back[16] = {};
    DWORD backSize = sizeof back;
    EXPECT_EQ(
        RegQueryValueWide(key, u"w", nullptr, &type, reinterpret_cast<BYTE*>(back), &backSize),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::u16string(back), text);
    EXPECT_EQ(RegDeleteValueWide(key, u"w"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueWide(key, u"w"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // A second branch beside A\B, so the deletion has to handle siblings as well as depth.
    HKEY sibling;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Harrowick\\Clasmont\\Tree\\C", 0,
                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &sibling, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sibling);
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Harrowick\\Clasmont\\Tree"),
              ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Harrowick\\Clasmont\\Tree", 0,
                           KEY_QUERY_VALUE, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Harrowick\\Clasmont\\Tree"),
              ERROR_FILE_NOT_FOUND);
}
