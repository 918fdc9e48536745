#pragma once
// The designs: templates of the products the studio prints. CDesign is what
// the designer, the design library, group pages and printing program
// against; CDesignInstance adds the event source and the modified flag;
// CDesignTemplate (DesignTemplate.h) is the design that lives in a template
// file. CDesignUser is the base of everything that follows one design.
#include "EventSource.h"
#include "Velmor/designer/CutMarks.h"
#include "engine/Composite.h"

#include <atomic>
#include <cstdint>
#include <string>

// The kind of a design, stored in the template file's header. Code 3 has no
// class; callers use -1 for "any kind, chosen by the user".
using DesignKind = std::int32_t;
constexpr DesignKind DesignKindAny = -1;
constexpr DesignKind DesignPackLayout = 0;
constexpr DesignKind DesignPackPlate = 1;
constexpr DesignKind DesignPackPlateSized = 2;
constexpr DesignKind DesignGroup = 4;
constexpr DesignKind DesignCompositePage = 5;
constexpr DesignKind DesignCompositeBlock = 6;
constexpr DesignKind DesignCompositeBoard = 7;
constexpr DesignKind DesignSubjectStrip = 8;
constexpr DesignKind DesignFolderHeader = 9;
constexpr DesignKind DesignSheetLayout = 10;

using CompositePtr = ComPtr<mzrImage::ICompositeDocument>;

// --- events on a design's event source

struct DesignFileCloseEvent : Event
{
};
struct DesignFileNewEvent : Event
{
};
struct DesignFileOpenEvent : Event
{
};
struct DesignFileSaveEvent : Event
{
};
// The current orientation version changed, or versions were made or dropped.
struct DesignTwinChanged : Event
{
};
// Around the calls that make one undo step.
struct DesignMultipleBegin : Event
{
};
struct DesignMultipleEnd : Event
{
};
// The designer view's canvas was set up; its selection changed.
struct ImageCtlSet : Event
{
    explicit ImageCtlSet(IUnknown* composite_ = nullptr) : composite(composite_) {}
    // The composite the canvas shows now (null: none).
    IUnknown* composite;
};
struct ImageCtlSelectionChange : Event
{
    explicit ImageCtlSelectionChange(void* selection_ = nullptr) : selection(selection_) {}
    void* selection;
};

// A shared object: the count starts at 0 and the last Release deletes it.
class ptrObject
{
public:
    virtual ~ptrObject() = default;
    void AddRef() { ++m_RefCount; }
    void Release()
    {
        if (--m_RefCount == 0)
            delete this;
    }
    std::int32_t GetRefCount() const { return m_RefCount; }

private:
    std::atomic<std::int32_t> m_RefCount{0};
};

class CDesign : public ptrObject
{
public:
    virtual DesignKind GetKind() const = 0;
    // 1 when the design is measured in abstract units rather than lengths.
    virtual int UsesAbstractUnits() const = 0;
    virtual bool HasCutMarks() const = 0;
    virtual bool CanHaveHoles() const { return true; }
    virtual bool CanHaveTwins() const { return false; }
    // The design keeps two orientation versions now.
    virtual bool HasTwins() const { return false; }
    // The composite of the current version, and the two versions. Throw
    // CMyException E_FAIL in a class that has no composites.
    virtual CompositePtr GetComposite(bool editable);
    virtual CompositePtr GetCompositeVersion1(bool editable);
    virtual CompositePtr GetCompositeVersion2(bool editable);
    virtual CutMarks& GetCutMarks() = 0;
};

class CDesignInstance : public CDesign, public EventSource
{
public:
    virtual bool CanResizePage() const { return false; }
    virtual bool CanEditObjects() const { return false; }
    virtual bool IsNewDesign() const { return false; }
    virtual bool IsVersion1Current() const { return false; }
    virtual bool IsVersion2Current() const { return false; }
    virtual void SelectVersion1() {}
    virtual void SelectVersion2() {}
    virtual void SetCutMarks(const CutMarks&) {}
    virtual CompositePtr GetMainComposite(bool) { return nullptr; }
    virtual std::u16string GetVersion1Name() const { return {}; }
    virtual std::u16string GetVersion2Name() const { return {}; }
    CompositePtr GetCompositeVersion1(bool) override { return nullptr; }
    CompositePtr GetCompositeVersion2(bool) override { return nullptr; }

    bool IsModified() const { return m_Modified; }
    void SetModified(bool modified = true) { m_Modified = modified; }

private:
    bool m_Modified = false;
};

// Follows one design's events (may follow none).
class CDesignUser : public EventSink
{
public:
    explicit CDesignUser(CDesignInstance* design = nullptr);
    ~CDesignUser() override;
    // Detaches from the old design, attaches to the new one; gives it.
    CDesignInstance* SetDesign(CDesignInstance* design);
    CDesignInstance* GetDesign() const { return m_Design; }

private:
    CDesignInstance* m_Design = nullptr;
};
