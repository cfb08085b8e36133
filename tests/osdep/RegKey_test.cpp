// RegKey against the real registry of the test program's own prefix.
#include "qv/vks/osdep/RegKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestKey.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/OSException.h"

using qv::vks::StringBase;
using qv::vks::exception::Exception;
using qv::vks::exception::InvalidOperation;
using qv::vks::osdep::OSException;
using qv::vks::osdep::RegKey;
using qv::vks::osdep::WinError;
using skbrow_test::TestKey;

namespace {

// Runs RegKey against keys that TestKey sets up in the real registry: a test writes values or
// subkeys through the fixture, opens the same path through RegKey and compares what comes back.
// The fixture has to come first, because opening a RegKey does not create its key. Raises are
// mostly checked through ExpectRaise, which compares the source file and line stored in the
// exception as well as its type. The tests share the one path kKey, so two runs at once on the
// same registry would disturb each other.
const wchar_t kKey[] = L"SkbrowTests\\RegKey";
const char kSource[] = "qv\\vks\\osdep\\RegKey";

// Copies by length and not up to the first NUL, so a NUL left inside a value makes the comparison
// fail instead of hiding behind it.
std::wstring Text(const StringBase<>& s) { return std::wstring(s.c_str(), s.length()); }

// Runs f, which must raise E from the given line of RegKey; answers the exception.
template <class E, class F>
E ExpectRaise(F f, uint32_t line)
{
    try {
        f();
    } catch (const E& e) {
        EXPECT_STREQ(e.GetFile(), kSource);
        EXPECT_EQ(e.GetLine(), line);
        // Returned by value, since the caught object ends with its handler while callers still
        // want to read the OS error code.
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        // The failure is already recorded and does not stop the test, so a default-built E lets
        // the caller carry on.
        return E();
    }
    ADD_FAILURE() << "nothing raised";
    return E();
}

}  // namespace

TEST(RegKey, MissingKeyRaisesFileNotFoundCatchableAsOSException)
{
    // A key left over from an earlier run would let the open succeed, so it is removed first.
    TestKey::Remove(HKEY_LOCAL_MACHINE, kKey);
    // Without this flag the test would pass when nothing is raised, since the checks sit inside
    // the handler.
    bool caught = false;
    try {
        RegKey key(RegKey::LocalMachine, StringBase<>(kKey), true);
    } catch (const OSException& e) {
        caught = true;
        EXPECT_EQ(e.GetOSErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(e.GetErrorCode(), 7u);
        // The object caught through its base must still be a WinError, so handlers for either type
        // work.
        EXPECT_NE(dynamic_cast<const WinError*>(&e), nullptr);
        EXPECT_STREQ(e.GetFile(), kSource);
        EXPECT_EQ(e.GetLine(), 190u);
    }
    EXPECT_TRUE(caught);

    // The key is never created by opening it, not even read-write.
    EXPECT_THROW(RegKey(RegKey::LocalMachine, StringBase<>(kKey), false), OSException);
    HKEY probe = nullptr;
    // Asks the registry itself, with the path spelled out in full. A RegKey that created the key
    // and raised afterwards would still pass the checks above.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvane\\SkbrowTests\\RegKey", 0, KEY_READ, &probe),
              ERROR_FILE_NOT_FOUND);
}

TEST(RegKey, SelectorsPickRootAndView)
{
    // The 64-bit and 32-bit views of the machine's software keys are stored apart, so one path can
    // hold two different values. Each of the four keys gets its own text, and a wrong root or view
    // shows up as the wrong string.
    TestKey native(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY);
    TestKey wow(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY);
    TestKey user(HKEY_CURRENT_USER, kKey);
    TestKey classes(HKEY_CLASSES_ROOT, kKey);
    native.SetString(L"Where", L"64-bit view");
    wow.SetString(L"Where", L"32-bit view");
    user.SetString(L"Where", L"current user");
    classes.SetString(L"Where", L"classes root");

    // LocalMachine and LocalMachine64 expect the same text: without an explicit view the 64-bit
    // one is used.
    const struct {
        uint32_t selector;
        const wchar_t* expected;
    } cases[] = {
        {RegKey::CurrentUser, L"current user"},   {RegKey::LocalMachine, L"64-bit view"},
        {RegKey::ClassesRoot, L"classes root"},   {RegKey::LocalMachine32, L"32-bit view"},
        {RegKey::LocalMachine64, L"64-bit view"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        // The access mode must not change which root or view is opened.
        for (bool readOnly : {true, false}) {
            RegKey key(c.selector, StringBase<>(kKey), readOnly);
            EXPECT_EQ(Text(key.GetStringValue(StringBase<>(L"Where"))), c.expected);
        }
    }
}

// For callers to whom a missing key is a normal answer: null, nothing raised, nothing created;
// the view is the selector's as for the constructor.
TEST(RegKey, OpenIfPresentAnswersNullForAMissingKey)
{
    TestKey::Remove(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY);
    TestKey wow(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY);
    wow.SetString(L"Where", L"32-bit view");
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        std::unique_ptr<RegKey> missing;
        EXPECT_NO_THROW(missing = RegKey::OpenIfPresent(RegKey::LocalMachine64, StringBase<>(kKey), readOnly));
        EXPECT_EQ(missing, nullptr);
        std::unique_ptr<RegKey> present = RegKey::OpenIfPresent(RegKey::LocalMachine32, StringBase<>(kKey), readOnly);
        ASSERT_NE(present, nullptr);
        EXPECT_EQ(Text(present->GetStringValue(StringBase<>(L"Where"))), L"32-bit view");
    }
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvane\\SkbrowTests\\RegKey", 0,
                            KEY_READ | KEY_WOW64_64KEY, &probe),
              ERROR_FILE_NOT_FOUND);
    EXPECT_THROW(RegKey::OpenIfPresent(6, StringBase<>(kKey), true), qv::vks::exception::InvalidArgument);
}

TEST(RegKey, UnknownSelectorIsRefused)
{
    // The key exists, so the refusal below can only be about the selector 6 and not about a
    // missing key.
    TestKey native(HKEY_LOCAL_MACHINE, kKey);
    EXPECT_THROW(RegKey(6, StringBase<>(kKey), true), qv::vks::exception::InvalidArgument);
}

// The size is judged before the type. Four bytes of a wrong type raise at 415, as with binary4 and
// the text "7" (two characters of two bytes). Any other size raises at 421, as with the 8-byte
// qword and the 20 bytes of "seventeen" with its NUL, although their types are wrong too.
TEST(RegKey, DWORDValuesCheckSizeThenType)
{
    TestKey k(HKEY_LOCAL_MACHINE, kKey);
    k.SetDWORD(L"dword", 0xDEADBEEF);
    const unsigned char four[4] = {1, 2, 3, 4};
    k.SetRaw(L"binary4", REG_BINARY, four, sizeof(four));
    const unsigned long long qword = 7;
    k.SetRaw(L"qword", REG_QWORD, &qword, sizeof(qword));
    k.SetString(L"text", L"7");  // 4 bytes with its NUL, but not a DWORD
    k.SetString(L"longtext", L"seventeen");

    RegKey key(RegKey::LocalMachine, StringBase<>(kKey), true);
    EXPECT_EQ(key.GetDWORDValue(StringBase<>(L"dword")), 0xDEADBEEFu);
    // A value that can be read wins over the default, here 5.
    EXPECT_EQ(key.GetDWORDValue(StringBase<>(L"dword"), 5, false), 0xDEADBEEFu);

    const struct {
        const wchar_t* name;
        bool winError;
        uint32_t line;
    } failures[] = {
        {L"missing", true, 424}, {L"binary4", false, 415},  {L"text", false, 415},
        {L"qword", false, 421},  {L"longtext", false, 421},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(testing::Message() << std::string(f.name, f.name + wcslen(f.name)));
        const StringBase<> name(f.name);
        if (f.winError) {
            // Called with the name alone, so this also checks that raising is the default
            // behaviour.
            const WinError e = ExpectRaise<WinError>([&] { key.GetDWORDValue(name); }, f.line);
            EXPECT_EQ(e.GetOSErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        } else {
            ExpectRaise<InvalidOperation>([&] { key.GetDWORDValue(name, 0, true); }, f.line);
        }
        // With the last argument false, the missing value and the misfits alike give the caller's
        // default.
        EXPECT_EQ(key.GetDWORDValue(name, 0x1234, false), 0x1234u);
    }
}

TEST(RegKey, StringValuesEndAtFirstNulAndKeepVariables)
{
    TestKey k(HKEY_LOCAL_MACHINE, kKey);
    k.SetString(L"plain", L"hello world");
    // REG_EXPAND_SZ is accepted like REG_SZ, and the variable comes back as written, not replaced
    // by its value.
    k.SetString(L"expand", L"%SystemRoot%\\x", REG_EXPAND_SZ);
    k.SetString(L"empty", L"");
    const wchar_t embedded[] = L"ab\0cd";
    // Stores all 12 bytes, "cd" and the final NUL included, yet only the two characters before the
    // first NUL may come back.
    k.SetRaw(L"embedded", REG_SZ, embedded, sizeof(embedded));
    // Registry strings need not end in a NUL. These 6 bytes have none, so the end must come from
    // the stored size.
    const wchar_t unterminated[] = {L'x', L'y', L'z'};
    k.SetRaw(L"unterminated", REG_SZ, unterminated, sizeof(unterminated));
    const char oddBytes[] = {'q', 0, 'r'};  // one character and half of another
    k.SetRaw(L"odd", REG_SZ, oddBytes, sizeof(oddBytes));
    // Zero bytes, unlike "empty", which still stores a NUL. Both must read as an empty string.
    k.SetRaw(L"nothing", REG_SZ, nullptr, 0);

    RegKey key(RegKey::LocalMachine, StringBase<>(kKey), true);
    const struct {
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"plain", L"hello world"}, {L"expand", L"%SystemRoot%\\x"}, {L"empty", L""},
        {L"embedded", L"ab"},       {L"unterminated", L"xyz"},       {L"odd", L"q"},
        {L"nothing", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        const StringBase<> value = key.GetStringValue(StringBase<>(c.name));
        EXPECT_EQ(Text(value), c.expected);
        EXPECT_EQ(value.length(), wcslen(c.expected));
    }
}

TEST(RegKey, StringValueFailuresRaiseOrFallBack)
{
    TestKey k(HKEY_LOCAL_MACHINE, kKey);
    k.SetDWORD(L"dword", 1);
    // These bytes spell "ab" with its NUL as wide characters, so only the type REG_BINARY can be
    // the reason for refusal.
    const unsigned char bytes[] = {'a', 0, 'b', 0, 0, 0};
    k.SetRaw(L"binary", REG_BINARY, bytes, sizeof(bytes));

    RegKey key(RegKey::LocalMachine, StringBase<>(kKey), true);
    const StringBase<> fallback(L"fallback");
    const StringBase<> missing(L"missing");
    const WinError e = ExpectRaise<WinError>([&] { key.GetStringValue(missing); }, 336);
    EXPECT_EQ(e.GetOSErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Text(key.GetStringValue(missing, &fallback, false)), L"fallback");
    // A null default stands for the empty string.
    EXPECT_EQ(Text(key.GetStringValue(missing, nullptr, false)), L"");

    for (const wchar_t* name : {L"dword", L"binary"}) {
        const StringBase<> n(name);
        ExpectRaise<InvalidOperation>([&] { key.GetStringValue(n); }, 330);
        // Asking for a raise takes precedence over a default given with it.
        ExpectRaise<InvalidOperation>([&] { key.GetStringValue(n, &fallback, true); }, 330);
        EXPECT_EQ(Text(key.GetStringValue(n, &fallback, false)), L"fallback");
        EXPECT_EQ(Text(key.GetStringValue(n, nullptr, false)), L"");
    }
}

TEST(RegKey, SubKeyNamesAreExactAndComplete)
{
    TestKey k(HKEY_LOCAL_MACHINE, kKey);
    {
        RegKey key(RegKey::LocalMachine, StringBase<>(kKey), true);
        EXPECT_EQ(key.GetSubKeyNames().size(), 0u);
    }

    // The names are 1, 25 and 8 characters long, so a length carried over from one name to the
    // next would cut or pad a result.
    const std::vector<std::wstring> created = {L"b", L"a-much-longer-subkey-name", L"Mid name"};
    for (const auto& name : created)
        k.CreateSubKey(name);
    k.CreateSubKey(L"b\\grandchild");  // not a direct subkey

    RegKey key(RegKey::LocalMachine, StringBase<>(kKey), true);
    const qv::vks::StringVector names = key.GetSubKeyNames();
    std::vector<std::wstring> got;
    for (uint32_t i = 0; i < names.size(); ++i)
        got.push_back(Text(names[i]));
    std::vector<std::wstring> expected = created;
    // The registry promises no order of subkeys, so both lists are sorted before they are
    // compared.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

TEST(RegKey, SubKeyNamesOfEachView)
{
    TestKey native(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY);
    TestKey wow(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY);
    native.CreateSubKey(L"only64");
    wow.CreateSubKey(L"only32");

    RegKey key32(RegKey::LocalMachine32, StringBase<>(kKey), true);
    RegKey key64(RegKey::LocalMachine64, StringBase<>(kKey), true);
    const qv::vks::StringVector names32 = key32.GetSubKeyNames();
    const qv::vks::StringVector names64 = key64.GetSubKeyNames();
    // Stops the test before the element is read from an empty list. A count of 2 would mean that
    // the other view had leaked in.
    ASSERT_EQ(names32.size(), 1u);
    ASSERT_EQ(names64.size(), 1u);
    EXPECT_EQ(Text(names32[0]), L"only32");
    EXPECT_EQ(Text(names64[0]), L"only64");
}

TEST(RegKey, DeleteSubKeyRemovesOnlyLeaves)
{
    TestKey k(HKEY_LOCAL_MACHINE, kKey);
    k.CreateSubKey(L"leaf");
    k.CreateSubKey(L"parent\\child");

    // Opened read-write, since deleting a subkey changes the registry.
    RegKey key(RegKey::LocalMachine, StringBase<>(kKey), false);
    key.DeleteSubKey(StringBase<>(L"leaf"));
    const WinError gone = ExpectRaise<WinError>([&] { key.DeleteSubKey(StringBase<>(L"leaf")); }, 597);
    EXPECT_EQ(gone.GetOSErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    // A subkey that has children of its own is refused at the same line as a missing one, and the
    // listing below shows it is still there.
    ExpectRaise<WinError>([&] { key.DeleteSubKey(StringBase<>(L"parent")); }, 597);

    const qv::vks::StringVector names = key.GetSubKeyNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(Text(names[0]), L"parent");
}
