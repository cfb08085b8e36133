#include "tools/velto-explorer/model/ExportRows.h"

#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include "tools/common/JsonText.h"
#include "tools/velto-explorer/model/ChildPath.h"

namespace explorer {
namespace {

constexpr std::size_t kDataLimit = 4096;  // bytes of a data block written as hex

std::string Number(std::uint64_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRIu64, v);
    return buf;
}

std::string Hex(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < size && i < kDataLimit; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        out += byte;
    }
    if (size > kDataLimit)
        out += "...";
    return out;
}

struct Field {
    const char* key;
    bool text;  // quoted in JSON
    std::string value;
};

// The record's fields in velto-browse's order; absent ones are left out.
std::vector<Field> FieldsOf(const std::wstring& parentPath, const RecordRow& row, bool all)
{
    std::vector<Field> f;
    auto add = [&](const char* key, bool text, bool present, std::string value) {
        if (present)
            f.push_back(Field{key, text, std::move(value)});
        else if (all)
            f.push_back(Field{key, text, std::string()});
    };
    f.push_back(Field{"path", true, ToUtf8(ChildPath(parentPath, row))});
    f.push_back(Field{"fieldMask", false, Number(row.fieldMask)});
    add("name", true, row.Has(BrowseFieldName), ToUtf8(row.name));
    add("type", false, row.Has(BrowseFieldType), Number(row.type));
    add("separator", true, row.Has(BrowseFieldSeparator), ToUtf8(row.separator));
    add("number", false, row.Has(BrowseFieldNumber), Number(row.number));
    add("word1", false, row.Has(BrowseFieldWord1), Number(row.word1));
    add("extra", true, row.Has(BrowseFieldExtra), ToUtf8(row.extra));
    add("word2", false, row.Has(BrowseFieldWord2), Number(row.word2));
    add("word3", false, row.Has(BrowseFieldWord3), Number(row.word3));
    add("quad1", false, row.Has(BrowseFieldQuad1), Number(row.quad1));
    add("quad2", false, row.Has(BrowseFieldQuad2), Number(row.quad2));
    add("quad3", false, row.Has(BrowseFieldQuad3), Number(row.quad3));
    add("text", true, row.Has(BrowseFieldText), ToUtf8(row.text));
    add("word4", false, row.Has(BrowseFieldWord4), Number(row.word4));
    add("dataLength", false, row.Has(BrowseFieldData), Number(row.dataLength));
    add("data", true, row.Has(BrowseFieldData), Hex(row.data, row.dataLength));
    return f;
}

std::string CsvCell(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"')
            out += c;
    }
    return out + "\"";
}

}  // namespace

std::string ToUtf8(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::string ExportCsv(const std::wstring& parentPath, const RowView& view)
{
    std::string out;
    for (const Field& f : FieldsOf(parentPath, RecordRow(), true)) {
        if (!out.empty())
            out += ',';
        out += f.key;
    }
    out += "\r\n";
    for (std::size_t i = 0; i < view.Count(); ++i) {
        std::string line;
        for (const Field& f : FieldsOf(parentPath, view.At(i), true)) {
            if (f.key != std::string("path"))
                line += ',';
            line += CsvCell(f.value);
        }
        out += line + "\r\n";
    }
    return out;
}

std::string ExportJson(const std::wstring& parentPath, const RowView& view)
{
    std::string out = "[";
    for (std::size_t i = 0; i < view.Count(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        std::string obj = "{";
        for (const Field& f : FieldsOf(parentPath, view.At(i), false)) {
            if (obj.size() > 1)
                obj += ',';
            obj += toolcommon::JsonQuoted(f.key) + ":" + (f.text ? toolcommon::JsonQuoted(f.value) : f.value);
            if (f.key == std::string("path"))
                obj += ",\"depth\":0";  // a single listing, as velto-browse -j writes it
        }
        out += obj + "}";
    }
    return out + (view.Count() == 0 ? "]\n" : "\n]\n");
}

}  // namespace explorer
