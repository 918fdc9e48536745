#pragma once
// The order in which the user's locale sorts text. Every order the user sees
// (sorted grids, lists and trees, the subject sort, the order of printing and
// of exported lists) compares names with these, so that Álvarez sorts among
// the A's and Åström where a Swede looks for it. Stored keys and indices keep
// their own fixed orders (TextNoCase.h, ObjectID.h); equality without case is
// TextNoCase.h's, never a collation.
#include <QCollatorSortKey>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

// <0, 0 or >0: a before, level with or after b in the order of the default
// locale (QLocale::setDefault, else the system's; the C locale sorts by the
// Unicode collation tables' common order), without regard to case: texts
// that differ in case only are level. UTF-8 texts.
int CollateNoCase(std::string_view a, std::string_view b);
int CollateNoCase(QStringView a, QStringView b);
// The same order, with case deciding between texts that differ in case only.
int Collate(std::string_view a, std::string_view b);
// What CollateNoCase compares, made once for a text that is compared often:
// two keys made in the same default locale compare (QCollatorSortKey::compare,
// by its sign) as CollateNoCase compares their texts, and far faster.
QCollatorSortKey SortKeyNoCase(std::string_view text);
// The same order made without the collator, for the common case of names in
// printable ASCII (space to tilde) alone: on true, key holds a text whose
// plain byte order (std::string's <) is CollateNoCase's order of the texts
// so keyed, levels included. False for any other text, and in a locale whose
// order of such texts is not one of their characters after another (only
// English's is taken: some languages join letters, as Danish sorts "aa"
// after "z"); SortKeyNoCase is then what orders it.
bool AsciiSortKeyNoCase(std::string_view text, std::string& key);

// A text's place in CollateNoCase's order, made once for a text that is
// compared often, where some texts may be plain ASCII and others not: a text
// AsciiSortKeyNoCase keys is compared by that key with another such text, and
// by the collator's key (made when first needed) with any other. Compare
// gives CollateNoCase's answer for the two texts, levels included.
class NoCaseOrderKey
{
public:
    explicit NoCaseOrderKey(std::string text);
    // <0, 0 or >0, as CollateNoCase(this text, other's text).
    int Compare(const NoCaseOrderKey& other) const;

private:
    const QCollatorSortKey& Collated() const;
    // The plain key, or empty when the text is not plain.
    std::string m_Plain;
    // A plain text itself, kept to make its collator's key from.
    std::string m_Text;
    bool m_IsPlain = false;
    mutable std::optional<QCollatorSortKey> m_Collated;
};

// The text as the locale's order sees it at its first level, for finding by
// a typed beginning: without case and without accents, each letter reduced
// to its base letter (Émond to "emond", Ångström to "angstrom", Østergaard
// to "ostergaard", Æ to "ae", ß to "ss"). Two texts with the same folding
// are level at the collator's primary strength; a prefix of the folding of
// a name is what a user types on a keyboard without its letters. UTF-8.
std::string FoldForSearch(std::string_view text);
// The same folding added at the end of out: a list of a season's size folds
// every name into one text.
void AppendFoldForSearch(std::string_view text, std::string& out);
