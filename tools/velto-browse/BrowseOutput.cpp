/*
 * Turns one browse record into UTF-8 text or JSON by testing the bits of its field mask. EachField
 * is the shared path: it visits the fields in a fixed order and hands each key, with its value
 * already in JSON form, to a callback. The JSON object, both text rows and RecordFields differ in
 * what their callback does and in the text limit they pass. No state is kept between calls, and
 * the record is only read.
 */
#include "BrowseOutput.h"

#include <windows.h>
#include <oleauto.h>

#include <cinttypes>
#include <cstdio>

#include "TextEncoding.h"
#include "tools/common/JsonText.h"

namespace {

// A null BSTR gives an empty string. The length handed on is the BSTR's own count, not the result
// of a search for a terminator.
std::string Bstr(BSTR s) { return s ? ToUtf8(s, SysStringLen(s)) : std::string(); }

// The array need not be terminated: copying ends at the first null or at the end of the array,
// whichever comes first.
std::string Separator(const BrowseRecord& rec)
{
    std::wstring sep;
    for (wchar_t c : rec.Separator) {
        if (c == L'\0')
            break;
        sep.push_back(c);
    }
    return ToUtf8(sep);
}

// Two lowercase digits a byte, for at most limit bytes, and "..." only when some were left out: 0a
// ff 10 with limit 2 gives "0aff...".
std::string Hex(const std::uint8_t* data, std::uint32_t length, std::uint32_t limit)
{
    std::string out;
    char byte[4];
    for (std::uint32_t i = 0; i < length && i < limit; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        out += byte;
    }
    if (length > limit)
        out += "...";
    return out;
}

using toolcommon::JsonQuoted;

// A text of more than limit characters is shown as its first limit characters, "..." and its
// length (limit 0: whole).
std::string Shortened(BSTR s, std::size_t limit)
{
    const std::size_t length = s ? SysStringLen(s) : 0;
    if (limit == 0 || length <= limit)
        return Bstr(s);
    char more[48];
    // The length is that of the whole text: 250 characters with limit 100 become the first 100 and
    // then "... (250 characters)".
    std::snprintf(more, sizeof more, "... (%lu characters)", static_cast<unsigned long>(length));
    return ToUtf8(s, limit) + more;
}

// Numbers go out bare and strings through JsonQuoted, so a callback can put a value into a JSON
// object as it is. A set bit alone decides: a zero or empty field is still emitted, and leaving it
// out is up to the callback.
template <class Emit>
void EachField(const BrowseRecord& rec, std::size_t textLimit, Emit emit)
{
    char buf[64];
    const std::uint32_t m = rec.fieldMask;
    if (m & BrowseFieldName)
        emit("name", JsonQuoted(Bstr(rec.Name)));
    if (m & BrowseFieldType) {
        std::snprintf(buf, sizeof buf, "%u", rec.Type);
        emit("type", buf);
    }
    if (m & BrowseFieldSeparator)
        emit("separator", JsonQuoted(Separator(rec)));
    if (m & BrowseFieldNumber) {
        std::snprintf(buf, sizeof buf, "%u", rec.Number);
        emit("number", buf);
    }
    if (m & BrowseFieldWord1) {
        std::snprintf(buf, sizeof buf, "%u", rec.Word1);
        emit("word1", buf);
    }
    if (m & BrowseFieldExtra)
        emit("extra", JsonQuoted(Bstr(rec.Extra)));
    if (m & BrowseFieldWord2) {
        std::snprintf(buf, sizeof buf, "%u", rec.Word2);
        emit("word2", buf);
    }
    if (m & BrowseFieldWord3) {
        std::snprintf(buf, sizeof buf, "%u", rec.Word3);
        emit("word3", buf);
    }
    if (m & BrowseFieldQuad1) {
        std::snprintf(buf, sizeof buf, "%" PRIu64, rec.Quad1);
        emit("quad1", buf);
    }
    if (m & BrowseFieldQuad2) {
        std::snprintf(buf, sizeof buf, "%" PRIu64, rec.Quad2);
        emit("quad2", buf);
    }
    if (m & BrowseFieldQuad3) {
        std::snprintf(buf, sizeof buf, "%" PRIu64, rec.Quad3);
        emit("quad3", buf);
    }
    if (m & BrowseFieldText)
        emit("text", JsonQuoted(Shortened(rec.Text, textLimit)));
    if (m & BrowseFieldWord4) {
        std::snprintf(buf, sizeof buf, "%u", rec.Word4);
        emit("word4", buf);
    }
    if (m & BrowseFieldData) {
        std::snprintf(buf, sizeof buf, "%u", rec.DataLength);
        emit("dataLength", buf);
        // textLimit also picks the limit for the bytes: 64 for text rows, 4096 when it is 0.
        // dataLength carries the full count, so a cut can be noticed. The one data bit yields two
        // keys.
        emit("data", JsonQuoted(rec.Data ? Hex(rec.Data, rec.DataLength, textLimit ? 64 : 4096) : std::string()));
    }
}

}  // namespace

// The switch comes first, so a named type keeps its name even if a range below would include it. 8
// and 10 to 24 are leaves only when no earlier test took them, and whatever is left is "hidden".
// The result is never null and is a literal, with nothing to free.
const char* TypeName(std::uint16_t type)
{
    switch (type) {
    case BrowseTypeService:
        return "service";
    case BrowseTypeMachine:
        return "machine";
    case BrowseTypeProcessManager:
        return "process";
    case BrowseTypeProcessManagerEntry:
        return "manager entry";
    case BrowseTypeMarlock:
        return "MARLOCK";
    case BrowseTypeAlarmServer:
        return "AlarmServer";
    default:
        break;
    }
    if (type >= BrowseTypeItemBrowserFirst && type <= BrowseTypeItemBrowserLast)
        return "item";
    if (type == 8 || (type >= 10 && type <= 24))
        return "leaf";
    return "hidden";
}

namespace {

// Today's full form: the mask, then every field of it, strings quoted.
std::string AllFieldsText(const std::wstring& path, const BrowseRecord& rec)
{
    std::string row = ToUtf8(path);
    char mask[16];
    std::snprintf(mask, sizeof mask, "%04x", rec.fieldMask);
    row += "  [mask=";
    row += mask;
    row += "]";
    EachField(rec, 100, [&](const char* key, const std::string& value) {
        if (std::string(key) == "name")
            return;  // the path already shows it
        row += ' ';
        row += key;
        row += '=';
        row += value;
    });
    return row;
}

}  // namespace

// The short form writes type, separator and extra itself, unquoted, then lets EachField add the
// rest, and puts the data last.
std::string FormatRecordText(const std::wstring& path, const BrowseRecord& rec, bool allFields)
{
    if (allFields)
        return AllFieldsText(path, rec);
    std::string row = ToUtf8(path);
    const std::uint32_t m = rec.fieldMask;
    char buf[48];
    if (m & BrowseFieldType) {
        std::snprintf(buf, sizeof buf, "  type=%u (%s)", rec.Type, TypeName(rec.Type));
        row += buf;
    }
    if (m & BrowseFieldSeparator) {
        const std::string sep = Separator(rec);
        if (!sep.empty())
            row += " separator=" + sep;
    }
    if ((m & BrowseFieldExtra) && rec.Extra != nullptr && SysStringLen(rec.Extra) != 0)
        row += " extra=" + Bstr(rec.Extra);
    // The numbers, where they are not zero.
    EachField(rec, 100, [&](const char* key, const std::string& value) {
        const std::string k = key;
        // The named keys are written outside this callback or, like name, are left to the path;
        // without the test they would appear twice. Values arrive in JSON form, so an empty text
        // is two quotes, while a text consisting of the digit 0 arrives quoted and is kept.
        if (k == "name" || k == "type" || k == "separator" || k == "extra" || k == "data" || value == "0" ||
            value == "\"\"")
            return;
        row += ' ';
        row += key;
        row += '=';
        row += value;
    });
    if ((m & BrowseFieldData) && rec.Data != nullptr && rec.DataLength != 0)
        row += " data=" + Hex(rec.Data, rec.DataLength, 64);
    return row;
}

// Values are appended without further quoting, as EachField has done it. Limit 0 keeps texts
// whole. The mask is decimal here, while the text row has it in hexadecimal: [mask=0010] there is
// 16 here.
std::string FormatRecordJson(const std::wstring& path, const BrowseRecord& rec, int depth)
{
    char buf[32];
    std::string obj = "{\"path\":" + JsonQuoted(ToUtf8(path));
    std::snprintf(buf, sizeof buf, "%d", depth);
    obj += ",\"depth\":";
    obj += buf;
    std::snprintf(buf, sizeof buf, "%u", rec.fieldMask);
    obj += ",\"fieldMask\":";
    obj += buf;
    EachField(rec, 0, [&](const char* key, const std::string& value) {
        obj += ",\"";
        obj += key;
        obj += "\":";
        obj += value;
    });
    return obj + "}";
}

// Only the numbers and fixed keys pass through buf; path and text are joined outside it, so their
// length does not matter.
std::string FormatFailureJson(const std::wstring& path, int depth, std::uint32_t code, const std::string& text)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, ",\"depth\":%d,\"error\":\"0x%08lX\",\"text\":", depth,
                  static_cast<unsigned long>(code));
    return "{\"path\":" + JsonQuoted(ToUtf8(path)) + buf + JsonQuoted(text) + "}";
}

// The pairs hold their own copies, so the list may outlive the record.
std::vector<std::pair<std::string, std::string>> RecordFields(const BrowseRecord& rec, bool json)
{
    std::vector<std::pair<std::string, std::string>> fields;
    EachField(rec, json ? 0 : 100, [&](const char* key, const std::string& value) { fields.emplace_back(key, value); });
    return fields;
}
