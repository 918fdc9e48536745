/*
 * Exercises object creation, interface queries and error reporting with a small class made for the
 * purpose. Two registrations at namespace scope make one class that starts and one whose Run
 * fails. Each Probe operation passes its interface id and method number to EngineCall or
 * EngineValue, and ForcedResult uses the same pair to choose the call it affects. Run and
 * unanswered queries are logged in g_Calls, which all tests share, so a test that checks the log
 * has to clear it first.
 */
#include "engine/EngineObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mzrImage;

namespace {

constexpr CLSID CLSID_Probe = Guid("5C0A7E10-0000-4000-8000-00000000E001");
constexpr CLSID CLSID_Unstartable = Guid("5C0A7E10-0000-4000-8000-00000000E002");

struct IProbe : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_Probe);
    virtual HRESULT Touch() = 0;       // method 3
    virtual std::int32_t Count() = 0;  // method 4
    virtual HRESULT Fail(HRESULT) = 0; // method 5
    virtual HRESULT Allocate() = 0;    // method 6
};

struct INotOffered : IUnknown
{
    // Begins with the same 5C0A7E11 as the id derived for IProbe and differs only at the end, so
    // telling them apart takes a comparison of the whole id.
    static constexpr IID iid = Guid("5C0A7E11-0000-4000-8000-00000000E0FF");
};

std::vector<std::string> g_Calls;

class Probe : public ComObject<IProbe, IRunnableObject>
{
public:
    explicit Probe(HRESULT runResult = S_OK) : m_RunResult(runResult) {}
    HRESULT Touch() override
    {
        // The count goes up inside the wrapped body, so it tells whether the body ran, whatever
        // result the caller gets.
        return EngineCall(IProbe::iid, 3, [&] {
            ++m_Count;
            return S_OK;
        });
    }
    std::int32_t Count() override
    {
        return EngineValue(IProbe::iid, 4, [&] { return m_Count; });
    }
    HRESULT Fail(HRESULT hr) override
    {
        return EngineCall(IProbe::iid, 5, [&] {
            // The text is set before the code is returned, so that it can become the description
            // of the ComError.
            SetErrorInfo("Probe", "probe failed");
            return hr;
        });
    }
    HRESULT Allocate() override
    {
        // An exception that leaves the body must reach the caller as a ComError with
        // E_OUTOFMEMORY, not as bad_alloc.
        return EngineCall(IProbe::iid, 6, []() -> HRESULT { throw std::bad_alloc(); });
    }
    HRESULT Run() override
    {
        g_Calls.push_back("run");
        m_Running = SUCCEEDED(m_RunResult);
        return m_RunResult;
    }
    bool IsRunning() override { return m_Running; }

protected:
    // Reached for interfaces outside the class's template list. Null means not offered, and the
    // log entry lets a test see when the question came.
    void* QueryInterfaceMore(const IID& iid) override
    {
        g_Calls.push_back("query " + iid.ToString());
        return nullptr;
    }

private:
    HRESULT m_RunResult;
    std::int32_t m_Count = 0;
    bool m_Running = false;
};

const ClassRegistration g_Probe(EngineClass<Probe, IProbe>(CLSID_Probe, "Test.Probe.1", "Probe"));
const ClassRegistration g_Unstartable{
    ClassInfo{CLSID_Unstartable, "", "Unstartable", {}, [] {
                  // The cast chooses the IProbe base as the way to IUnknown, which would be
                  // ambiguous if several bases each bring their own.
                  return ComPtr<IUnknown>(static_cast<IProbe*>(new Probe(E_ACCESSDENIED)));
              }}};

} // namespace

TEST(EngineObjectTest, DefaultInterfaceIdIsTheClassIdPlusOne)
{
    static_assert(DefaultInterfaceId(Guid("12B65E10-171C-11D3-BD0F-0080C8E4AFC3")) ==
                  Guid("12B65E11-171C-11D3-BD0F-0080C8E4AFC3"));
    // The addition touches only the first field: FFFFFFFF wraps to 00000000 and nothing is carried
    // into the next one.
    static_assert(DefaultInterfaceId(Guid("FFFFFFFF-0000-0000-0000-000000000000")) ==
                  Guid("00000000-0000-0000-0000-000000000000"));
}

TEST(EngineObjectTest, CreateObjectRunsBeforeItQueries)
{
    ComPtr<IProbe> probe = CreateObject<IProbe>(CLSID_Probe);
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe.as<IRunnableObject>()->IsRunning());

    // Creating the first probe has already logged a run, which would spoil the exact comparison
    // below.
    g_Calls.clear();
    EXPECT_FALSE(TryCreateObject<INotOffered>(CLSID_Probe));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"run", "query " + INotOffered::iid.ToString()}));

    // Two interfaces of one object are one object; a missing one is null.
    EXPECT_TRUE(SameObject(probe, probe.query<IRunnableObject>()));
    EXPECT_FALSE(probe.query<INotOffered>());
    try {
        CreateObject<INotOffered>(CLSID_Probe);
        FAIL();
    } catch (const ComError& e) {
        // Where TryCreateObject gives null for a missing interface, CreateObject throws and names
        // the interface that was asked for.
        EXPECT_EQ(e.Error(), E_NOINTERFACE);
        EXPECT_EQ(e.Interface(), INotOffered::iid);
    }
}

TEST(EngineObjectTest, CreationFailuresThrowComError)
{
    struct Case
    {
        const char* name;
        CLSID clsid;
        HRESULT hr;
    };
    const Case cases[] = {
        {"unknown class", Guid("5C0A7E10-0000-4000-8000-0000000000FF"), REGDB_E_CLASSNOTREG},
        {"run fails", CLSID_Unstartable, E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        // Both forms must throw here: the Try form forgives only a missing interface, not an
        // unknown class or a failed start. The error names IUnknown, since creation fails before
        // IProbe is queried.
        for (int tryVariant = 0; tryVariant < 2; ++tryVariant) {
            try {
                if (tryVariant)
                    TryCreateObject<IProbe>(c.clsid);
                else
                    CreateObject<IProbe>(c.clsid);
                ADD_FAILURE() << c.name;
            } catch (const ComError& e) {
                EXPECT_EQ(e.Error(), c.hr) << c.name;
                EXPECT_EQ(e.Interface(), IUnknown::iid) << c.name;
            }
        }
    }
}

TEST(EngineObjectTest, FailedOperationsNameTheirInterface)
{
    ComPtr<IProbe> probe = CreateObject<IProbe>(CLSID_Probe);
    try {
        probe->Fail(E_INVALIDARG);
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
        EXPECT_EQ(e.Interface(), IProbe::iid);
        EXPECT_EQ(e.Description(), "probe failed");
    }
    try {
        probe->Allocate();
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
        EXPECT_EQ(e.Interface(), IProbe::iid);
    }
    // A success code other than S_OK passes through.
    EXPECT_EQ(probe->Fail(S_FALSE), S_FALSE);
}

TEST(EngineObjectTest, ForcedResultsReachTheCaller)
{
    ComPtr<IProbe> probe = CreateObject<IProbe>(CLSID_Probe);
    {
        // The last argument limits the forcing to one call, so the second Touch answers normally.
        // Both bodies ran, which gives the count of 2 below.
        const ForcedResult once(IProbe::iid, 3, S_FALSE, 1);
        EXPECT_EQ(probe->Touch(), S_FALSE); // the work is done, the answer is S_FALSE
        EXPECT_EQ(probe->Touch(), S_OK);
    }
    EXPECT_EQ(probe->Count(), 2);
    {
        // Without a limit the forcing lasts until the scope ends. The second one is for method 4,
        // so Touch must still report E_ABORT and not E_FAIL.
        const ForcedResult failing(IProbe::iid, 3, E_ABORT);
        const ForcedResult other(IProbe::iid, 4, E_FAIL);
        for (int i = 0; i < 2; ++i) {
            try {
                probe->Touch();
                ADD_FAILURE();
            } catch (const ComError& e) {
                EXPECT_EQ(e.Error(), E_ABORT);
                EXPECT_EQ(e.Interface(), IProbe::iid);
            }
        }
        // Count returns a plain number with no room for an error code, so its failure can reach
        // the caller only as an exception.
        EXPECT_THROW(probe->Count(), ComError);
    }
    EXPECT_EQ(probe->Touch(), S_OK);
    EXPECT_EQ(probe->Count(), 3); // the failed calls did nothing
}
