/*
 * Checks which tokens a document answers by itself: the date and time, the names of its job file,
 * and the detail fields of one object. The first two tests go through Lookup, which turns the
 * result of LookupValue into an optional text, so that "not answered" and "answered with an empty
 * text" stay apart. Expected dates and times are built by DateText and TimeText from clock
 * readings taken around the lookups. The last test calls ResolveDetailValue directly with its own
 * fields and values, and attaches no job.
 */
#include "DocumentEventLog.h"

#include "LocaleFormat.h"
#include "OleDateTime.h"
#include "TestSupport.h"
#include "platform/storage/Storage.h"
#include "Velmor/document/JobSubjects.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

namespace {

std::string DateText(const QDateTime& t)
{
    return FormatShortDate(
        COleDateTime(t.date().year(), t.date().month(), t.date().day(), 0, 0, 0));
}

// The date is a fixed filler, so the text depends on the time of day alone.
std::string TimeText(const QDateTime& t)
{
    return FormatTime(
        COleDateTime(1999, 1, 1, t.time().hour(), t.time().minute(), t.time().second()));
}

// The text the document answers, or nothing.
std::optional<std::string> Lookup(CTheDocument& doc, const char* scope, const std::string& token,
                                  int mode = 0)
{
    // A null scope is passed on as a null pointer, while "" becomes a pointer to an empty text;
    // the cases try both.
    const std::string scopeText = scope ? scope : "";
    Variant out;
    if (!doc.LookupValue(scope ? &scopeText : nullptr, token, false, out, mode, 0))
        return std::nullopt;
    EXPECT_EQ(out.vt(), VT_BSTR);
    return out.bstrVal().ToUtf8();
}

} // namespace

TEST(DocumentInfoSource, TokensOfTheJob)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Spring 2026.job");
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(
                  path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                  root.put()),
              S_OK);
    CTheDocument doc;
    BuildSmallJob(doc);
    doc.AttachJob(root, path, false);
    DefaultDetailSetup setup;
    setup.fileFields.Add({"S", "School", dftText, "", "", dskNone});
    doc.Subjects().SetDetailSetup(setup);
    DetailValues values;
    values.SetValue("S", Variant("Hill School"));
    doc.Subjects().SetFileValues(values);

    const QDateTime now = QDateTime::currentDateTime();
    using Answer = std::optional<std::string>;
    struct Case
    {
        const char* scope;
        std::string token;
        Answer answer;
    };
    // The rows expect tokens to match without regard to case, and the number in brackets to count
    // days: date(7) is a week ahead. An argument that is no number leaves today's date, while
    // datex is no token at all. The scope decides too: "file" answers jobname but not date, and
    // "*" the reverse.
    const Case cases[] = {
        {nullptr, "date", DateText(now)},
        {nullptr, "DATE", DateText(now)},
        {nullptr, "date(7)", DateText(now.addDays(7))},
        {nullptr, "Date(-1)", DateText(now.addDays(-1))},
        {nullptr, "date(x)", DateText(now)},
        {"", "date", DateText(now)},
        {"*", "date", DateText(now)},
        {"file", "date", std::nullopt},
        {nullptr, "filename", "Spring 2026.job"},
        {nullptr, "JobFileName", "Spring 2026.job"},
        {nullptr, "jobname", "Spring 2026"},
        {nullptr, "pathfilename", path},
        {nullptr, "jobpathfilename", path},
        {"file", "jobname", "Spring 2026"},
        {"*", "jobname", std::nullopt},
        {"other", "date", std::nullopt},
        // The job's own detail fields are answered by the subject and folder
        // sources, never by the document itself.
        {nullptr, "School", std::nullopt},
        {"file", "School", std::nullopt},
        {nullptr, "nothing", std::nullopt},
        {nullptr, "datex", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(doc, c.scope, c.token), c.answer)
            << (c.scope ? c.scope : "(none)") << " " << c.token;

    // The offset counts seconds here. The clock may move on between taking now and this call, so
    // the text may match the time read before it or the one read after.
    const Answer anHourAgo = Lookup(doc, nullptr, "time(-3600)");
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_TRUE(anHourAgo);
    EXPECT_TRUE(*anHourAgo == TimeText(now.addSecs(-3600)) ||
                *anHourAgo == TimeText(after.addSecs(-3600)))
        << *anHourAgo;

    // A picture is asked for: text fields do not answer, and no job graphic
    // has the name.
    EXPECT_EQ(Lookup(doc, nullptr, "jobname", 1), std::nullopt);
    EXPECT_EQ(Lookup(doc, nullptr, "School", 1), std::nullopt);
}

TEST(DocumentInfoSource, FileNamesOfUntitledAndClosedJobs)
{
    CTheDocument closed;
    // With no job attached the name is still answered, as an empty text rather than as nothing.
    EXPECT_EQ(Lookup(closed, nullptr, "jobname"), "");
    EXPECT_EQ(Lookup(closed, "file", "pathfilename"), "");

    testsupport::TempDir dir;
    ComPtr<IStorage> root;
    ASSERT_EQ(
        StgCreateDocfile(dir.file("t.job"),
                         STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                         root.put()),
        S_OK);
    CTheDocument untitled;
    // An empty path makes the job untitled, although its storage has a file behind it.
    untitled.AttachJob(root, "", false);
    EXPECT_EQ(Lookup(untitled, nullptr, "jobname"), "<untitled>");
    EXPECT_EQ(Lookup(untitled, nullptr, "filename"), "<untitled>");
}

TEST(DocumentInfoSource, DetailValuesOfOneObject)
{
    CTheDocument doc;
    DetailFieldTable fields;
    fields.Add({"G", "Crest", dftText, "", "", dskNone});
    fields.Add({"E", "Empty", dftGraphic, "", "", dskNone});
    DetailValues values;
    values.SetValue("G", Variant("crest"));
    values.SetValue("E", Variant(""));
    const DetailsData details{fields, values};
    struct Case
    {
        const char* token;
        int mode;
        std::optional<std::string> text;
    };
    // Mode 0 gives the text even of a graphic field; mode 1 wants a picture, and mode 2 finds
    // nothing for the same field.
    const Case cases[] = {
        {"Crest", 0, "crest"},      {"Crest", 1, std::nullopt}, // no job graphic of that name
        {"Empty", 1, std::nullopt}, {"Crest", 2, std::nullopt}, {"None", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        Variant out;
        const bool found = doc.ResolveDetailValue(details, c.token, false, out, c.mode, 0);
        EXPECT_EQ(found, c.text.has_value()) << c.token << " " << c.mode;
        if (found && c.text) {
            EXPECT_EQ(out.bstrVal().ToUtf8(), *c.text);
        }
    }
}
