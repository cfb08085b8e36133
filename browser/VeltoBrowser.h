// skbrow client header: what a C or C++ client includes to use skbrow.dll.
//
// A client calls NewVeltoBrowser, browses paths with the returned object ("\\" lists the
// machines, "\\host" the processes offering services there, deeper paths what a process
// publishes) and enumerates the records of each browse with GetNext or GetNextAll until they
// answer E_FAIL. Every string (BSTR) and data block of a record copy belongs to the client:
// free strings with SysFreeString and the block with CoTaskMemFree.
//
// The interfaces are COM-style: slot order is part of the binary interface and never changes.
// C++ sees them as abstract classes; C sees the same identifiers as structures whose lpVtbl
// points at a table of functions in slot order, each taking the object first.
#pragma once

#include <unknwn.h>
#include <wtypes.h>

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <stdint.h>
#define SKBROW_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#define SKBROW_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

// The identifiers below are defined in every translation unit that includes this header.
#if defined(__GNUC__) || defined(__clang__)
#define SKBROW_MAYBE_UNUSED __attribute__((unused))
#else
#define SKBROW_MAYBE_UNUSED
#endif

/* Result codes (generated from browser/dll/ResultCodes.txt by scripts/result-codes.py). */
/* skbrow.dll's message table holds their texts: FormatMessage with FORMAT_MESSAGE_FROM_HMODULE
   and skbrow.dll's module handle; docs/API.md lists them with the Windows codes passed on. */
#define VELTO_E_WRONG_MODE ((HRESULT)0x8ABC0003L)
#define VELTO_E_TIMED_OUT ((HRESULT)0x8ABC0009L)
#define VELTO_E_NOT_CONNECTED ((HRESULT)0x8ABC0010L)
#define VELTO_E_SERVICE_NOT_FOUND ((HRESULT)0x8ABC0011L)
#define VELTO_E_PATH_NO_MACHINE ((HRESULT)0x8ABC0022L)
#define VELTO_E_PATH_BAD_MACHINE_START ((HRESULT)0x8ABC0023L)
#define VELTO_E_PATH_MACHINE_NOT_ENDED ((HRESULT)0x8ABC0024L)
#define VELTO_E_PATH_NO_PROCESS ((HRESULT)0x8ABC0025L)
#define VELTO_E_PATH_BAD_PROCESS ((HRESULT)0x8ABC0026L)
#define VELTO_E_PATH_NO_ITEM ((HRESULT)0x8ABC0027L)
#define VELTO_E_PATH_BAD_DOTS ((HRESULT)0x8ABC0028L)
#define VELTO_E_PATH_EMPTY_NAME ((HRESULT)0x8ABC0030L)
#define VELTO_E_PATH_PAST_END ((HRESULT)0x8ABC0100L)
#define VELTO_E_PATH_THREE_BACKSLASHES ((HRESULT)0x8ABC0101L)
#define VELTO_E_PATH_EMPTY_COMPONENT ((HRESULT)0x8ABC0102L)
#define VELTO_E_PATH_BAD_LOCAL_MACHINE ((HRESULT)0x8ABC0103L)
#define VELTO_E_PATH_UNCLOSED_QUOTE ((HRESULT)0x8ABC0104L)
#define VELTO_E_XT_BAD_ADDRESS ((HRESULT)0x8ABC5000L)
#define VELTO_E_XT_UNSUPPORTED_VERSION ((HRESULT)0x8ABC5001L)
#define VELTO_E_XT_PROTOCOL_ERROR ((HRESULT)0x8ABC5002L)
#define VELTO_E_XT_NOT_CONNECTED ((HRESULT)0x8ABC5003L)
#define VELTO_E_XT_WOULD_BLOCK ((HRESULT)0x8ABC5004L)
#define VELTO_E_XT_BAD_MESSAGE_TYPE ((HRESULT)0x8ABC5005L)
#define VELTO_E_XT_REJECTED ((HRESULT)0x8ABC5006L)
#define VELTO_E_SOCKET_CLOSED ((HRESULT)0x8ABC5007L)
#define VELTO_E_NO_MANAGER ((HRESULT)0x8ABC7002L)
#define VELTO_E_OUT_OF_RANGE ((HRESULT)0x8ABC7007L)
#define VELTO_E_ALREADY_EXISTS ((HRESULT)0x8ABC7009L)
#define VELTO_E_NOT_FOUND ((HRESULT)0x8ABC700AL)
#define VELTO_E_INVALID_OPERATION ((HRESULT)0x8ABC700EL)
#define VELTO_E_INVALID_ARGUMENT ((HRESULT)0x8ABC700FL)
#define VELTO_E_BAD_DATA ((HRESULT)0x8ABC7014L)
#define VELTO_E_BUFFER_OVERFLOW ((HRESULT)0x8ABC7017L)
#define VELTO_E_ACCESS_DENIED ((HRESULT)0x8ABC7019L)
#define VELTO_E_NO_INTERFACE_ENTRY ((HRESULT)0x8ABC7021L)
#define VELTO_E_INVALID_LOCALE ((HRESULT)0x8ABC7024L)
#define VELTO_E_INVALID_SEQUENCE ((HRESULT)0x8ABC7030L)
#define VELTO_E_BAD_GUID_STRING ((HRESULT)0x8ABC7032L)
#define VELTO_E_UNABLE_TO_CONVERT ((HRESULT)0x8ABC7034L)
/* End of the result codes. */

// Interface identifiers.
// {FC915097-FF74-11D0-8DA6-0000C0FB83D0}
static const IID IID_IVeltoBrowser SKBROW_MAYBE_UNUSED = {
    0xFC915097, 0xFF74, 0x11D0, {0x8D, 0xA6, 0x00, 0x00, 0xC0, 0xFB, 0x83, 0xD0}};
// {268DD662-CBDA-11D4-876B-0050049B8E5D}
static const IID IID_IVeltoBrowserEx SKBROW_MAYBE_UNUSED = {
    0x268DD662, 0xCBDA, 0x11D4, {0x87, 0x6B, 0x00, 0x50, 0x04, 0x9B, 0x8E, 0x5D}};
// {54CB7C1B-B18C-410E-BE8B-E41B2B35484A}
static const IID IID_IVeltoBrowserEx2 SKBROW_MAYBE_UNUSED = {
    0x54CB7C1B, 0xB18C, 0x410E, {0xBE, 0x8B, 0xE4, 0x1B, 0x2B, 0x35, 0x48, 0x4A}};
// {DA020480-0A54-40B1-87FC-AE4B2984CF95}
static const IID IID_IVeltoBrowserEx3 SKBROW_MAYBE_UNUSED = {
    0xDA020480, 0x0A54, 0x40B1, {0x87, 0xFC, 0xAE, 0x4B, 0x29, 0x84, 0xCF, 0x95}};
// {67CF6FD0-4BFA-11D2-BCF9-0000C0E58BBE}
static const IID IID_IServerCallBack SKBROW_MAYBE_UNUSED = {
    0x67CF6FD0, 0x4BFA, 0x11D2, {0xBC, 0xF9, 0x00, 0x00, 0xC0, 0xE5, 0x8B, 0xBE}};

// Field mask bits of BrowseRecord::fieldMask.
#ifdef __cplusplus
enum BrowseRecordField : std::uint32_t {
#else
enum BrowseRecordField {
#endif
    BrowseFieldName = 0x0001,
    BrowseFieldSeparator = 0x0002,
    BrowseFieldNumber = 0x0004,
    BrowseFieldWord1 = 0x0008,
    BrowseFieldExtra = 0x0010,
    BrowseFieldWord2 = 0x0020,
    BrowseFieldWord3 = 0x0040,
    BrowseFieldType = 0x0080,
    BrowseFieldQuad1 = 0x0200,
    BrowseFieldQuad2 = 0x0400,
    BrowseFieldQuad3 = 0x0800,
    BrowseFieldText = 0x1000,
    BrowseFieldWord4 = 0x2000,
    BrowseFieldData = 0x4000,  // DataLength and Data together
    BrowseFieldAll = 0x7EFF,
};

// Record types the library itself makes or dispatches on.
#ifdef __cplusplus
enum BrowseRecordType : std::uint16_t {
#else
enum BrowseRecordType {
#endif
    BrowseTypeService = 0,              // a service that is none of the named ones (hidden)
    BrowseTypeMachine = 1,              // root level: a machine
    BrowseTypeProcessManager = 2,       // machine level: a "PROCESS" service
    BrowseTypeProcessManagerEntry = 4,  // from servers: listed through the process manager
    BrowseTypeItemBrowserFirst = 5,     // from servers, 5 to 7: listed through the item browser
    BrowseTypeItemBrowserLast = 7,
    BrowseTypeMarlock = 9,       // machine level: a "MARLOCK" service (hidden)
    BrowseTypeAlarmServer = 25,  // machine level: an "AlarmServer" service (hidden)
};

// One entry of a browse: 96 bytes, little-endian, natural alignment. Only the fields named by
// fieldMask hold data.
typedef struct BrowseRecord {
    uint32_t fieldMask;
    uint32_t reserved0;
    BSTR Name;             // 0x0001
    wchar_t Separator[3];  // 0x0002: up to two path characters, NUL padded
    uint32_t Number;       // 0x0004
    uint16_t Word1;        // 0x0008
    uint16_t Type;         // 0x0080
    BSTR Extra;            // 0x0010: "name=value" pairs joined by ","
    uint16_t Word2;        // 0x0020
    uint16_t Word3;        // 0x0040
    uint64_t Quad1;        // 0x0200
    uint64_t Quad2;        // 0x0400
    uint64_t Quad3;        // 0x0800
    BSTR Text;             // 0x1000
    uint16_t Word4;        // 0x2000
    uint32_t DataLength;   // 0x4000
    uint8_t* Data;         // 0x4000: DataLength bytes from the COM task allocator
} BrowseRecord;

SKBROW_STATIC_ASSERT(sizeof(wchar_t) == 2, "BrowseRecord needs 16-bit wchar_t");
SKBROW_STATIC_ASSERT(sizeof(BrowseRecord) == 96, "BrowseRecord is 96 bytes");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Name) == 8, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Separator) == 16, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Number) == 24, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Word1) == 28, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Type) == 30, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Extra) == 32, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Word2) == 40, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Word3) == 42, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Quad1) == 48, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Quad2) == 56, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Quad3) == 64, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Text) == 72, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Word4) == 80, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, DataLength) == 84, "BrowseRecord layout");
SKBROW_STATIC_ASSERT(offsetof(BrowseRecord, Data) == 88, "BrowseRecord layout");

// Layout of the list ZRP_GetBrowserMachines fills: a vector of strings, each three pointers
// (begin, end, capacity end) into COM task-allocator memory; *end of each string is a NUL.
typedef struct VeltoStringView {
    wchar_t* begin;
    wchar_t* end;
    wchar_t* capacityEnd;
} VeltoStringView;
typedef struct VeltoStringList {
    VeltoStringView* begin;
    VeltoStringView* end;
    VeltoStringView* capacityEnd;
} VeltoStringList;

SKBROW_STATIC_ASSERT(sizeof(VeltoStringList) == 3 * sizeof(void*), "VeltoStringList layout");

#ifdef __cplusplus

// The browser. Slots: 0-2 IUnknown, 3 Browse, 4 GetBrowsePath, 5 GetNext, 6 not implemented,
// 7 GetNextAll, 8 BrowseEx. All four browser identifiers answer the same object.
struct IVeltoBrowser : public IUnknown {
    // Lists path and answers its HRESULT; the records replace those of the last browse.
    virtual HRESULT STDMETHODCALLTYPE Browse(const wchar_t* path) = 0;
    // *out = a new BSTR copy of the last path browsed ("\\" before any); the caller frees it.
    virtual HRESULT STDMETHODCALLTYPE GetBrowsePath(BSTR* out) = 0;
    // Copies the next shown record (fields of fieldMask); E_FAIL at the end.
    virtual HRESULT STDMETHODCALLTYPE GetNext(std::uint32_t fieldMask, BrowseRecord* out) = 0;
    // Answers E_NOTIMPL.
    virtual HRESULT STDMETHODCALLTYPE NotImplemented(void* reserved) = 0;
};

struct IVeltoBrowserEx : public IVeltoBrowser {
    // Like GetNext, but also returns the records GetNext hides.
    virtual HRESULT STDMETHODCALLTYPE GetNextAll(std::uint32_t fieldMask, BrowseRecord* out) = 0;
};

struct IVeltoBrowserEx2 : public IVeltoBrowserEx {
    // Browse; with force the browse is not short-cut even when path was the last one browsed.
    virtual HRESULT STDMETHODCALLTYPE BrowseEx(const wchar_t* path, bool force) = 0;
};

struct IVeltoBrowserEx3 : public IVeltoBrowserEx2 {};

// The browser's notification interface. A client's callback object, given to NewVeltoBrowser,
// is called through its slot 3 (OnServerChanged) when a service announces a change; the call
// comes on a protocol library thread.
struct IServerCallBack : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnServerChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStatus(std::int32_t status) = 0;
};

// Frees every string of a list that ZRP_GetBrowserMachines filled, and the list's storage.
inline void FreeVeltoStringList(VeltoStringList& list)
{
    for (VeltoStringView* s = list.begin; s != list.end; ++s)
        CoTaskMemFree(s->begin);
    CoTaskMemFree(list.begin);
    list.begin = list.end = list.capacityEnd = nullptr;
}

#else  // C: the same interfaces as structures over tables of functions in slot order.

typedef struct IVeltoBrowser IVeltoBrowser;
typedef struct IVeltoBrowserEx IVeltoBrowserEx;
typedef struct IVeltoBrowserEx2 IVeltoBrowserEx2;
typedef struct IVeltoBrowserEx3 IVeltoBrowserEx3;
typedef struct IServerCallBack IServerCallBack;

// The slots every browser interface shares, with the object's own type first.
#define SKBROW_BROWSER_SLOTS(Self)                                                                                     \
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self * This, REFIID iid, void** out);                                   \
    ULONG(STDMETHODCALLTYPE* AddRef)(Self * This);                                                                     \
    ULONG(STDMETHODCALLTYPE* Release)(Self * This);                                                                    \
    HRESULT(STDMETHODCALLTYPE* Browse)(Self * This, const wchar_t* path);                                              \
    HRESULT(STDMETHODCALLTYPE* GetBrowsePath)(Self * This, BSTR * out);                                                \
    HRESULT(STDMETHODCALLTYPE* GetNext)(Self * This, uint32_t fieldMask, BrowseRecord * out);                          \
    HRESULT(STDMETHODCALLTYPE* NotImplemented)(Self * This, void* reserved);
#define SKBROW_BROWSER_EX_SLOTS(Self)                                                                                  \
    SKBROW_BROWSER_SLOTS(Self)                                                                                         \
    HRESULT(STDMETHODCALLTYPE* GetNextAll)(Self * This, uint32_t fieldMask, BrowseRecord * out);
#define SKBROW_BROWSER_EX2_SLOTS(Self)                                                                                 \
    SKBROW_BROWSER_EX_SLOTS(Self)                                                                                      \
    HRESULT(STDMETHODCALLTYPE* BrowseEx)(Self * This, const wchar_t* path, bool force);

// Slots 0-6.
typedef struct IVeltoBrowserVtbl {
    SKBROW_BROWSER_SLOTS(IVeltoBrowser)
} IVeltoBrowserVtbl;
// Slots 0-7.
typedef struct IVeltoBrowserExVtbl {
    SKBROW_BROWSER_EX_SLOTS(IVeltoBrowserEx)
} IVeltoBrowserExVtbl;
// Slots 0-8.
typedef struct IVeltoBrowserEx2Vtbl {
    SKBROW_BROWSER_EX2_SLOTS(IVeltoBrowserEx2)
} IVeltoBrowserEx2Vtbl;
// Slots 0-8: Ex3 adds nothing.
typedef struct IVeltoBrowserEx3Vtbl {
    SKBROW_BROWSER_EX2_SLOTS(IVeltoBrowserEx3)
} IVeltoBrowserEx3Vtbl;

struct IVeltoBrowser {
    const IVeltoBrowserVtbl* lpVtbl;
};
struct IVeltoBrowserEx {
    const IVeltoBrowserExVtbl* lpVtbl;
};
struct IVeltoBrowserEx2 {
    const IVeltoBrowserEx2Vtbl* lpVtbl;
};
struct IVeltoBrowserEx3 {
    const IVeltoBrowserEx3Vtbl* lpVtbl;
};

// The browser's notification interface; a client's callback object is called through slot 3
// (OnServerChanged) on a protocol library thread.
typedef struct IServerCallBackVtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(IServerCallBack* This, REFIID iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(IServerCallBack* This);
    ULONG(STDMETHODCALLTYPE* Release)(IServerCallBack* This);
    HRESULT(STDMETHODCALLTYPE* OnServerChanged)(IServerCallBack* This);
    HRESULT(STDMETHODCALLTYPE* SetStatus)(IServerCallBack* This, int32_t status);
} IServerCallBackVtbl;
struct IServerCallBack {
    const IServerCallBackVtbl* lpVtbl;
};

#define SKBROW_SLOT(Vtbl, name, n)                                                                                     \
    SKBROW_STATIC_ASSERT(offsetof(Vtbl, name) == (n) * sizeof(void*), #Vtbl " slot order")
SKBROW_SLOT(IVeltoBrowserVtbl, Browse, 3);
SKBROW_SLOT(IVeltoBrowserVtbl, GetBrowsePath, 4);
SKBROW_SLOT(IVeltoBrowserVtbl, GetNext, 5);
SKBROW_SLOT(IVeltoBrowserVtbl, NotImplemented, 6);
SKBROW_SLOT(IVeltoBrowserExVtbl, GetNextAll, 7);
SKBROW_SLOT(IVeltoBrowserEx2Vtbl, BrowseEx, 8);
SKBROW_SLOT(IVeltoBrowserEx3Vtbl, BrowseEx, 8);
SKBROW_SLOT(IServerCallBackVtbl, OnServerChanged, 3);
SKBROW_SLOT(IServerCallBackVtbl, SetStatus, 4);
SKBROW_STATIC_ASSERT(sizeof(IVeltoBrowserEx3Vtbl) == 9 * sizeof(void*), "IVeltoBrowserEx3 has 9 slots");
SKBROW_STATIC_ASSERT(sizeof(IServerCallBackVtbl) == 5 * sizeof(void*), "IServerCallBack has 5 slots");
#undef SKBROW_SLOT

// Frees every string of a list that ZRP_GetBrowserMachines filled, and the list's storage.
static __inline void FreeVeltoStringList(VeltoStringList* list)
{
    VeltoStringView* s;
    for (s = list->begin; s != list->end; ++s)
        CoTaskMemFree(s->begin);
    CoTaskMemFree(list->begin);
    list->begin = list->end = list->capacityEnd = NULL;
}

#endif  // __cplusplus

#ifndef SKBROW_NO_EXPORT_DECLARATIONS
#ifdef __cplusplus
extern "C" {
#define SKBROW_STRING_LIST_OUT VeltoStringList&
#else
#define SKBROW_STRING_LIST_OUT VeltoStringList*
#endif
// Creates a browser. owner and callback may be null. True with *out set (one reference).
bool NewVeltoBrowser(IUnknown* owner, IUnknown* callback, IVeltoBrowser** out);
// Appends ",name=value" (no "," when buffer is empty). The caller guarantees the room.
bool AppendBrowseExtraInt(const wchar_t* name, uint32_t value, wchar_t* buffer);
// Reads the value of name (case ignored) from an extra-parameter string.
bool GetBrowseExtraInt(const wchar_t* name, uint32_t* value, const wchar_t* extra);
bool ZRP_RegisterBrowserMachine(const wchar_t* name);
void ZRP_UnregisterBrowserMachine(const wchar_t* name);
// Fills out (C++: a reference, C: a pointer; the same at the binary level). Free it with
// FreeVeltoStringList.
void ZRP_GetBrowserMachines(SKBROW_STRING_LIST_OUT out);
bool ZRP_IsRegisteredMachine(const wchar_t* name);
#undef SKBROW_STRING_LIST_OUT
#ifdef __cplusplus
}
#endif
#endif
