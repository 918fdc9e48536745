/*
 * Moves values between a names object and the editor's plain structure, and supplies the sample
 * rows, size steps and font list around it. Reading tolerates unanswered values except the two
 * fonts; writing checks what it can first, then stops at the first refusal. In the calls that take
 * a flag, false means the row labels and true the names.
 */
#include "Velmor/designer/GroupNamesEditing.h"

#include "TextCollate.h"
#include "engine/EngineObject.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <set>

using namespace mzrImage;

namespace {

using S = IGroupNamesSettings;

// The settings in the order they are written; columns stop before the last.
constexpr S::Setting kWriteOrder[] = {S::ScaleRule, S::FirstGap, S::SecondGap,   S::AlignOn,
                                      S::Alignment, S::Vertical, S::LabelsAlign, S::NamesAlign};

// Reading walks the settings by number and writing walks kWriteOrder, both up to this count.
// Leaving one out for columns works only while the names alignment is last in both orders.
int SettingCount(bool columns)
{
    return columns ? S::SettingCount - 1 : S::SettingCount;
}

// Whatever error code the object gives, the caller sees E_POINTER.
FontSpec ReadFont(S* object, bool names)
{
    FontSpec font;
    try {
        CheckHr(object->GetFont(names, &font));
    } catch (const ComError&) {
        // The editor cannot show an object without both fonts.
        throw ComError(E_POINTER);
    }
    return font;
}

GroupNamesFace FaceOf(const FontSpec& font)
{
    return {font.face, font.bold, font.italic, font.underline};
}

// Keeps the value when the object does not answer it.
template <class T, class Get>
void ReadIfAnswered(T& value, Get&& get)
{
    try {
        value = get();
    } catch (const ComError&) {
        // A value the object does not answer keeps what the editor shows.
    }
}

FontSpec FontToWrite(const GroupNamesFace& face, double points)
{
    FontSpec font;
    font.face = face.face;
    font.points = points;
    font.bold = face.bold;
    font.italic = face.italic;
    font.underline = face.underline;
    return font;
}

} // namespace

void ReadGroupNamesValues(S* object, bool columns, GroupNamesValues& values)
{
    // Both fonts are read before anything is assigned, so a missing font throws with values still
    // untouched.
    const FontSpec label = ReadFont(object, false);
    const FontSpec names = ReadFont(object, true);
    values.label = FaceOf(label);
    values.names = FaceOf(names);
    // The editor has one size for two fonts: labels at 9 and names at 10 points show as 10, and
    // the next write gives both fonts 10.
    values.size = std::max(std::max(label.points, names.points), 0.1);
    ReadIfAnswered(values.labelColor, [&] { return object->GetColor(false); });
    ReadIfAnswered(values.namesColor, [&] { return object->GetColor(true); });
    for (int i = 0; i < SettingCount(columns); ++i)
        ReadIfAnswered(values.settings[i], [&] { return object->GetSetting(S::Setting(i)); });
}

bool FontDescSize(double points, double& written)
{
    // 12.34567 points becomes 123457 units and is written as 12.3457. NaN and infinity pass
    // through trunc unchanged and are caught by the finite test; the limit lies just under the
    // largest signed 64-bit number.
    const double units = std::trunc(points * 10000 + 0.5);
    // The size travels as a 64-bit count of 1/10000 points.
    if (!std::isfinite(units) || std::fabs(units) >= 9.2e18)
        return false;
    written = units / 10000;
    return true;
}

bool ApplyGroupNamesSettings(S* object, bool columns, const GroupNamesValues& values)
{
    double points = 0;
    // These tests come before the first Put call, so a bad face or size leaves the object as it
    // was.
    if (values.label.face.empty() || values.names.face.empty() ||
        !FontDescSize(values.size, points))
        return false;
    try {
        CheckHr(object->PutFont(false, FontToWrite(values.label, points)));
        CheckHr(object->PutColor(false, values.labelColor));
        CheckHr(object->PutFont(true, FontToWrite(values.names, points)));
        CheckHr(object->PutColor(true, values.namesColor));
        for (int i = 0; i < SettingCount(columns); ++i) {
            const S::Setting which = kWriteOrder[i];
            CheckHr(object->PutSetting(which, values.settings[which]));
        }
    } catch (const ComError&) {
        // A refused value ends the writing; the editor keeps the values shown
        // so that the user can correct them.
        return false;
    }
    return true;
}

void FillSampleNames(S* object)
{
    // One count for each of the four captions. No count may exceed 8, the number of sample names,
    // because the name ids are reached by adding n to the first.
    constexpr int kNamesPerRow[] = {4, 8, 6, 2};
    CheckHr(object->RemoveAllRows());
    for (UINT r = 0; r < 4; ++r) {
        std::int16_t row = 0;
        // The object reports the new row's index through row, and AddName needs it to put the
        // names in that row.
        CheckHr(object->AddRow(Bstr::FromUtf8(LoadString(IDS_SAMPLE_ROW_FIRST + r)), &row));
        for (int n = 0; n < kNamesPerRow[r]; ++n) {
            std::int16_t position = 0;
            CheckHr(object->AddName(
                row, Bstr::FromUtf8(LoadString(IDS_SAMPLE_NAME_FIRST + UINT(n))), &position));
        }
    }
}

double SpinMaximumSize(double x, int delta)
{
    const double next =
        delta > 0 ? std::trunc(x) + delta : std::trunc(x + 0.9999999999999978) + delta;
    // Stepping down from 1 gives 0, which becomes 0.1; stepping up from 0.1 truncates to 0 and
    // lands on 1.
    return next > 0 ? next : 0.1;
}

std::string FormatMaximumSize(double size)
{
    return QString::number(size, 'g', 6).toStdString();
}

std::vector<std::u16string> GroupNamesFontFaces(const std::vector<InstalledFace>& faces)
{
    std::set<QString> seen;
    std::vector<QString> listed;
    for (const std::u16string& family : OutlineFontFamilies(faces)) {
        const QString name = QString::fromStdU16String(family);
        // The folded name only serves the comparison. The spelling met first is the one listed.
        if (seen.insert(name.toCaseFolded()).second)
            listed.push_back(name);
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const QString& a, const QString& b) { return CollateNoCase(a, b) < 0; });
    std::vector<std::u16string> result;
    for (const QString& family : listed)
        result.push_back(family.toStdU16String());
    return result;
}
