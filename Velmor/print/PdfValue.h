#pragma once
// The values that PDF objects are built from, and dictionaries that keep their
// keys in the order in which each was first set.
#include "PdfOutput.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PdfValue;

struct PdfDictEntry;

class PdfDictionary
{
public:
    // With a non-empty type, the first entry is "Type" with that name.
    explicit PdfDictionary(const std::string& type = {});
    // Out of line: the entries' type is complete only below PdfValue.
    ~PdfDictionary();
    PdfDictionary(const PdfDictionary&);
    PdfDictionary(PdfDictionary&&) noexcept;
    PdfDictionary& operator=(const PdfDictionary&);
    PdfDictionary& operator=(PdfDictionary&&) noexcept;

    // The value of the key; a missing key is appended with a Null value.
    PdfValue& At(const std::string& key);
    // Stores the value under the key, in place when the key exists.
    PdfDictionary& Set(const std::string& key, const PdfValue& value);
    std::size_t Size() const;

    // indent > 0: one entry a line, indented by tabs; 0: all on one line.
    void Write(PdfOutput& out, int indent) const;

private:
    std::vector<PdfDictEntry> m_Entries;
    std::map<std::string, std::size_t> m_Index;
};

class PdfValue
{
public:
    enum Kind : std::uint32_t
    {
        Null = 0,
        Bool = 1,
        Integer = 2,
        Real = 3,
        String = 4,
        HexString = 5,
        Array = 6,
        Dictionary = 7,
        Name = 8,
        Reference = 9,
    };

    PdfValue() = default;
    PdfValue(bool b) : m_Kind(Bool), m_Bool(b) {}
    PdfValue(std::int32_t n) : m_Kind(Integer), m_Integer(n) {}
    PdfValue(std::int64_t n) : m_Kind(Integer), m_Integer(n) {}
    PdfValue(double v) : m_Kind(Real), m_Real(v) {}
    PdfValue(std::vector<PdfValue> array) : m_Kind(Array), m_Array(std::move(array)) {}
    PdfValue(PdfDictionary dict) : m_Kind(Dictionary), m_Dictionary(std::move(dict)) {}
    // Texts and object numbers say which kind they are.
    PdfValue(const char*) = delete;
    PdfValue(std::uint32_t) = delete;

    static PdfValue MakeString(std::string text);
    static PdfValue MakeHexString(std::vector<std::uint8_t> bytes);
    static PdfValue MakeName(std::string name);
    static PdfValue MakeReference(std::uint32_t object);

    Kind GetKind() const { return m_Kind; }

    // The indent is used by dictionaries only.
    void Write(PdfOutput& out, int indent) const;

private:
    Kind m_Kind = Null;
    bool m_Bool = false;
    std::int64_t m_Integer = 0;
    double m_Real = 0;
    std::string m_Text;
    std::vector<std::uint8_t> m_Bytes;
    std::vector<PdfValue> m_Array;
    PdfDictionary m_Dictionary;
    std::string m_Name;
    std::uint32_t m_Object = 0;
};

struct PdfDictEntry
{
    std::string key;
    PdfValue value;
};

// Array helpers for the usual cases.
std::vector<PdfValue> PdfReals(std::initializer_list<double> values);
std::vector<PdfValue> PdfNames(std::initializer_list<const char*> names);
