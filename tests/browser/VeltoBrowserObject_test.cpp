// The browser object without a network: interfaces, slot order as a client calls them, the
// record list and its copies, and shutdown.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "DeleteSpy.h"
#include "browser/VeltoBrowserObject.h"

namespace {

using skbrow::VeltoBrowser;

// A COM object that only counts its references.
class CountedUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, so the object can live on the test's stack and its count can
    // be read after the browser is gone.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // Starts at 1 for the test's own reference; a browser that holds the object raises the count
    // to 2.
    std::atomic<ULONG> refs{1};
};

// The caller gets the browser with one reference and ends its life with Release. Initialise is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
VeltoBrowser* NewBrowser(IUnknown* owner = nullptr, IUnknown* callback = nullptr)
{
    auto* browser = new VeltoBrowser(owner);
    EXPECT_TRUE(browser->Initialise(callback));
    return browser;
}

// The number is derived from the type, for example 1008 for type 8, so that an enumeration can
// check that the fields of one record stay together.
void AddRecord(VeltoBrowser& browser, std::uint16_t type, const wchar_t* name)
{
    skbrow::OwnedBrowseRecord rec;
    rec->fieldMask = BrowseFieldName | BrowseFieldType | BrowseFieldNumber;
    // The string belongs to the record from here on and moves into the browser's list with it.
    rec->Name = SysAllocString(name);
    rec->Type = type;
    rec->Number = 1000u + type;
    browser.AppendRecord(std::move(rec));
}

TEST(VeltoBrowserObject, QueryInterfaceAnswersTheDocumentedIdentifiers)
{
    VeltoBrowser* browser = NewBrowser();
    // The object has two bases that derive from IUnknown, so the cast must go through one of them;
    // this path gives the pointer the browser interfaces share.
    IUnknown* primary = static_cast<IVeltoBrowserEx3*>(browser);
    const IID* primaries[] = {&IID_IUnknown, &IID_IVeltoBrowser, &IID_IVeltoBrowserEx, &IID_IVeltoBrowserEx2,
                              &IID_IVeltoBrowserEx3};
    for (const IID* iid : primaries) {
        void* out = nullptr;
        ASSERT_EQ(primary->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<void*>(primary));
        // Each successful query added a reference. Giving it back here is what lets the last line
        // of the test see the count fall to 0.
        static_cast<IUnknown*>(out)->Release();
    }
    void* callback = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IServerCallBack, &callback), S_OK);
    EXPECT_EQ(callback, static_cast<void*>(static_cast<IServerCallBack*>(browser)));
    // The callback interface is a separate base with its own function table, hence another address
    // within the same object.
    EXPECT_NE(callback, static_cast<void*>(primary));
    static_cast<IUnknown*>(callback)->Release();

    // Starts as a non-null value so that the check for null proves the refused query cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(primary->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(primary->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(primary->Release(), 0u);
}

// The slots as a client built by another compiler reaches them: a plain table of functions.
TEST(VeltoBrowserObject, SlotOrderThroughAPlainTable)
{
    VeltoBrowser* browser = NewBrowser();
    void* self = static_cast<IVeltoBrowserEx3*>(browser);
    // The first pointer stored in the object leads to its function table, and the numbers below
    // index that table. Reordering or inserting virtual functions in the interfaces would make
    // these calls land on the wrong function.
    void** vtable = *static_cast<void***>(self);
    using AddRefFn = ULONG(STDMETHODCALLTYPE*)(void*);
    using GetPathFn = HRESULT(STDMETHODCALLTYPE*)(void*, BSTR*);
    using GetNextFn = HRESULT(STDMETHODCALLTYPE*)(void*, std::uint32_t, BrowseRecord*);
    using NotImplFn = HRESULT(STDMETHODCALLTYPE*)(void*, void*);

    using QueryFn = HRESULT(STDMETHODCALLTYPE*)(void*, const IID&, void**);
    using BrowseFn = HRESULT(STDMETHODCALLTYPE*)(void*, const wchar_t*);
    using BrowseExFn = HRESULT(STDMETHODCALLTYPE*)(void*, const wchar_t*, bool);

    void* queried = nullptr;
    EXPECT_EQ(reinterpret_cast<QueryFn>(vtable[0])(self, IID_IVeltoBrowserEx2, &queried), S_OK);
    EXPECT_EQ(queried, self);
    // The query above raised the count from 1 to 2, and this Release takes it back to 1.
    EXPECT_EQ(reinterpret_cast<AddRefFn>(vtable[2])(self), 1u);
    EXPECT_EQ(reinterpret_cast<AddRefFn>(vtable[1])(self), 2u);
    EXPECT_EQ(reinterpret_cast<AddRefFn>(vtable[2])(self), 1u);
    // Paths that fail to parse answer without any network.
    EXPECT_EQ(static_cast<std::uint32_t>(reinterpret_cast<BrowseFn>(vtable[3])(self, L"\\\\\\x")), 0x8ABC0101u);
    EXPECT_EQ(static_cast<std::uint32_t>(reinterpret_cast<BrowseExFn>(vtable[8])(self, L"", true)), 0x8ABC0027u);
    BSTR path = nullptr;
    EXPECT_EQ(reinterpret_cast<GetPathFn>(vtable[4])(self, &path), S_OK);
    EXPECT_STREQ(path, L"");  // the last path browsed
    SysFreeString(path);
    BrowseRecord rec{};
    // The two failed browses left no records, so the list is already at its end.
    EXPECT_EQ(reinterpret_cast<GetNextFn>(vtable[5])(self, BrowseFieldAll, &rec), E_FAIL);
    EXPECT_EQ(reinterpret_cast<NotImplFn>(vtable[6])(self, nullptr), E_NOTIMPL);
    // Type 3 is one that GetNext passes over: it steps past the record and fails at the end. The
    // record added next then lies right at the cursor, and slot 7, GetNextAll, returns it and not
    // the earlier one.
    AddRecord(*browser, 3, L"hidden");
    EXPECT_EQ(reinterpret_cast<GetNextFn>(vtable[5])(self, BrowseFieldAll, &rec), E_FAIL);  // cursor to the end
    AddRecord(*browser, 3, L"hidden too");
    EXPECT_EQ(reinterpret_cast<GetNextFn>(vtable[7])(self, BrowseFieldAll, &rec), S_OK);
    EXPECT_STREQ(rec.Name, L"hidden too");
    SysFreeString(rec.Name);

    // The notification interface: slot 4 is SetStatus, slot 3 OnServerChanged.
    void* cb = static_cast<IServerCallBack*>(browser);
    void** cbTable = *static_cast<void***>(cb);
    EXPECT_EQ(reinterpret_cast<AddRefFn>(cbTable[1])(cb), 2u);  // the shared count
    EXPECT_EQ(reinterpret_cast<AddRefFn>(cbTable[2])(cb), 1u);
    // Asking either interface for IUnknown must give the same pointer, which is how COM clients
    // tell whether two interfaces belong to one object.
    EXPECT_EQ(reinterpret_cast<QueryFn>(cbTable[0])(cb, IID_IUnknown, &queried), S_OK);
    EXPECT_EQ(queried, self);
    EXPECT_EQ(reinterpret_cast<AddRefFn>(vtable[2])(self), 1u);
    using SetStatusFn = HRESULT(STDMETHODCALLTYPE*)(void*, std::int32_t);
    using ChangedFn = HRESULT(STDMETHODCALLTYPE*)(void*);
    EXPECT_EQ(reinterpret_cast<SetStatusFn>(cbTable[4])(cb, 5), S_OK);
    EXPECT_EQ(reinterpret_cast<ChangedFn>(cbTable[3])(cb), S_OK);
    // The last reference goes here, so self, cb and both tables must not be used afterwards.
    EXPECT_EQ(reinterpret_cast<AddRefFn>(vtable[2])(self), 0u);

    // Slot 9 of the primary table destroys and frees the object (an object without connections,
    // which nothing else would destroy).
    CountedUnknown owner;
    VeltoBrowser* doomed = new VeltoBrowser(&owner);
    ASSERT_EQ(owner.refs.load(), 2u);
    void* primary = static_cast<IVeltoBrowserEx3*>(doomed);
    // Made after the object is allocated and before it is destroyed, so that it watches the right
    // address and counts from zero.
    browsertest::DeleteSpy spy(doomed);
    using DeletingDestructorFn = void(STDMETHODCALLTYPE*)(void*);
    // Called with the object pointer alone and without any Release, so the reference count plays
    // no part in this destruction.
    reinterpret_cast<DeletingDestructorFn>((*static_cast<void***>(primary))[9])(primary);
    EXPECT_EQ(owner.refs.load(), 1u);  // destroyed: the owner was given back
    EXPECT_EQ(spy.Frees(), 1u);        // and its memory freed
}

TEST(VeltoBrowserObject, GetNextShowsBrowsableTypesAndGetNextAllEverything)
{
    // Types 1, 8 and 24 are shown by GetNext; 9, 25, 3, 0 and 26 are passed over. The types are
    // out of numeric order so that the results also prove that records come back in the order they
    // were added.
    const std::uint16_t types[] = {1, 9, 25, 3, 0, 8, 26, 24};
    const wchar_t* names[] = {L"t1", L"t9", L"t25", L"t3", L"t0", L"t8", L"t26", L"t24"};
    // Each run builds its own browser because the cursor moves forward through the list and a
    // finished run leaves it at the end.
    auto enumerate = [&](bool all) {
        VeltoBrowser* browser = NewBrowser();
        for (int i = 0; i < 8; ++i)
            AddRecord(*browser, types[i], names[i]);
        std::vector<std::wstring> seen;
        BrowseRecord rec{};
        while ((all ? browser->GetNextAll(BrowseFieldAll, &rec) : browser->GetNext(BrowseFieldAll, &rec)) == S_OK) {
            seen.push_back(rec.Name);
            EXPECT_EQ(rec.Number, 1000u + rec.Type);
            // The name handed out is the caller's copy and is freed on each turn before rec is
            // filled again.
            SysFreeString(rec.Name);
        }
        EXPECT_EQ(browser->GetNext(BrowseFieldAll, &rec), E_FAIL);  // stays at the end
        browser->Release();
        return seen;
    };
    EXPECT_EQ(enumerate(false), (std::vector<std::wstring>{L"t1", L"t8", L"t24"}));
    EXPECT_EQ(enumerate(true), (std::vector<std::wstring>{L"t1", L"t9", L"t25", L"t3", L"t0", L"t8", L"t26", L"t24"}));
}

TEST(VeltoBrowserObject, NullOutPointersAnswerEPointer)
{
    VeltoBrowser* browser = NewBrowser();
    AddRecord(*browser, 1, L"m");
    EXPECT_EQ(browser->GetNext(BrowseFieldAll, nullptr), E_POINTER);
    EXPECT_EQ(browser->GetNextAll(BrowseFieldAll, nullptr), E_POINTER);
    EXPECT_EQ(browser->GetBrowsePath(nullptr), E_POINTER);
    BSTR path = nullptr;
    ASSERT_EQ(browser->GetBrowsePath(&path), S_OK);
    EXPECT_STREQ(path, L"\\\\");  // the root before any browse
    SysFreeString(path);
    BrowseRecord rec{};
    // Had either refused call above consumed the single record, this one would fail with E_FAIL.
    ASSERT_EQ(browser->GetNext(BrowseFieldName, &rec), S_OK);  // the cursor did not move
    EXPECT_STREQ(rec.Name, L"m");
    SysFreeString(rec.Name);
    browser->Release();
}

TEST(VeltoBrowserObject, ReleaseReturnsAfterTheObjectIsGone)
{
    // Declared on the stack and outliving the browser, so their counts can still be read after it
    // is destroyed.
    CountedUnknown owner, callback;
    VeltoBrowser* browser = NewBrowser(&owner, &callback);
    EXPECT_EQ(owner.refs.load(), 2u);
    EXPECT_EQ(callback.refs.load(), 2u);
    AddRecord(*browser, 1, L"m");
    EXPECT_EQ(browser->Release(), 0u);
    // The destructor ran before Release returned: both references are given back.
    EXPECT_EQ(owner.refs.load(), 1u);
    EXPECT_EQ(callback.refs.load(), 1u);
}

}  // namespace
