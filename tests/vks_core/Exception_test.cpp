// Checks what an exception carries from the raise to the handler: its text, its error code, and
// the file and line of the raise. QV_SOURCE supplies the file name that the raise macros record.
// The tests go from plainly constructed objects, which have no raise site, to raised and copied
// ones, and end with the codes given to exceptions from outside the library.
#define QV_SOURCE "tests\\vks_core\\Exception_test"
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/ExceptionToErrorCode.h"
#include "qv/vks/exception/Raise.h"
#include "qv/vks/osdep/OSException.h"

using namespace qv::vks;
using namespace qv::vks::exception;

TEST(Exception, TextsAndCodes)
{
    struct Case {
        // A reference keeps each object's real type, where a copy into the base would lose it. The
        // objects must therefore outlive the table, which is why they are named locals.
        const Exception& e;
        const char* what;
        uint32_t code;
    };
    const Exception base;
    const OutOfRange outOfRange;
    const ObjectAlreadyExists exists;
    const NotFound notFound;
    const InvalidOperation invalidOperation;
    const InvalidArgument invalidArgument;
    const DeserializationError deserialization;
    const BufferOverflow overflow;
    const InvalidLocale locale;
    const InvalidSequence sequence;
    const BadGuidString guid;
    const UnableToConvert convert;
    const NotImplemented notImplemented;
    const osdep::OSException os;
    const Case cases[] = {
        {base, "unspecified exception", 0xFFFFFFFFu},
        {outOfRange, "Out of range", 0x8ABC7007u},
        {exists, "Object already exists", 0x8ABC7009u},
        {notFound, "Not found", 0x8ABC700Au},
        {invalidOperation, "Invalid operation", 0x8ABC700Eu},
        {invalidArgument, "Invalid argument(s)", 0x8ABC700Fu},
        {deserialization, "Failed to deserialize", 0x8ABC7014u},
        {overflow, "Buffer overflowed", 0x8ABC7017u},
        {locale, "Invalid locale", 0x8ABC7024u},
        {sequence, "Invalid UTF8 encoding sequence", 0x8ABC7030u},
        {guid, "Badly formatted Guid string.", 0x8ABC7032u},
        {convert, "Unable to convert.", 0x8ABC7034u},
        {notImplemented, "Not implemented", 0x80004001u},
        {os, "Unknown error", 42u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(c.e.what(), c.what);
        EXPECT_EQ(c.e.GetErrorCode(), c.code);
        EXPECT_EQ(ExceptionToErrorCode(c.e), c.code);
        EXPECT_EQ(c.e.GetFile(), nullptr);
        EXPECT_EQ(c.e.GetLine(), 0u);
    }
    EXPECT_STREQ(TypeErrorException().what(), "VarData type error");
}

// A detail class appends its text to the base's message and keeps the base's code, so handlers
// written for the base go on working.
TEST(Exception, DetailClassesAreCaughtByTheirBase)
{
    try {
        QV_RAISE(NotFound2(NarrowString("machine x")));
        // Reached only if the macro did not throw; FAIL then returns from the test.
        FAIL();
    } catch (const NotFound& e) {
        EXPECT_STREQ(e.what(), "Not found: machine x");
        EXPECT_EQ(e.GetErrorCode(), 0x8ABC700Au);
    }
    try {
        QV_RAISE(OutOfRange2(NarrowString("index")));
        FAIL();
    } catch (const OutOfRange& e) {
        EXPECT_STREQ(e.what(), "Out of range: index");
        EXPECT_EQ(e.GetErrorCode(), 0x8ABC7007u);
    }
    const AccessDenied denied(StringBase<>(L"C:\\x"));
    EXPECT_STREQ(denied.what(), "Access denied: C:\\x");
    EXPECT_EQ(denied.GetErrorCode(), 0x8ABC7019u);
}

TEST(Exception, RaiseRecordsFileAndLineAndCopiesKeepThem)
{
    // The raise must stay exactly two lines below this one. Anything inserted between them, even a
    // comment, makes the expected line wrong.
    const uint32_t line = __LINE__ + 2;
    try {
        QV_RAISE(NotFound2(NarrowString("a")));
    } catch (const Exception& e) {
        EXPECT_STREQ(e.GetFile(), "tests\\vks_core\\Exception_test");
        EXPECT_EQ(e.GetLine(), line);
        // The reference cast throws std::bad_cast if the macro raised some other type, so this
        // also checks that the full type survived. Copying through Exception would drop the
        // derived part.
        const NotFound2 copy(dynamic_cast<const NotFound2&>(e));
        // Compares the pointers and not the characters: the copy refers to the same file text.
        EXPECT_EQ(copy.GetFile(), e.GetFile());
        EXPECT_EQ(copy.GetLine(), line);
        EXPECT_STREQ(copy.what(), "Not found: a");
    }
    try {
        // The line is given by the caller here, so 190 is recorded whatever the position in this
        // file.
        QV_RAISE_AT(190, osdep::WinError(NarrowString("library not loaded"), 9999));
    } catch (const osdep::OSException& e) {
        EXPECT_EQ(e.GetLine(), 190u);
        EXPECT_STREQ(e.what(), "library not loaded");
        EXPECT_EQ(e.GetOSErrorCode(), 9999u);
        EXPECT_EQ(e.GetErrorCode(), 42u);
    }
}

TEST(ExceptionToErrorCode, ForeignExceptions)
{
    // Running out of memory has a code of its own; the other types here share one general failure
    // code, TypeErrorException among them.
    EXPECT_EQ(ExceptionToErrorCode(std::bad_alloc()), 2u);
    EXPECT_EQ(ExceptionToErrorCode(std::runtime_error("x")), 0x80004005u);
    EXPECT_EQ(ExceptionToErrorCode(TypeErrorException()), 0x80004005u);
    EXPECT_EQ(ExceptionToErrorCode(std::exception()), 0x80004005u);
}
