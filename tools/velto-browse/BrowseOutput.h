// Browse records as text rows or JSON objects (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "browser/VeltoBrowser.h"

// One text row: the record's path, its type with a name, and the fields its mask carries, the
// zero and empty ones left out; with allFields the mask and every field of it, zeros too.
std::string FormatRecordText(const std::wstring& path, const BrowseRecord& rec, bool allFields);
// One JSON object with every field of the mask.
std::string FormatRecordJson(const std::wstring& path, const BrowseRecord& rec, int depth);
// {"path":...,"depth":...,"error":"0x8ABC0101","text":...} for a path whose browse failed.
std::string FormatFailureJson(const std::wstring& path, int depth, std::uint32_t code, const std::string& text);
// What a record of type is, in a word or two ("machine", "process", "item").
const char* TypeName(std::uint16_t type);
// The record's fields by their key ("type", "text", ...), each value as -j (json) or a text row
// (shortened texts) writes it.
std::vector<std::pair<std::string, std::string>> RecordFields(const BrowseRecord& rec, bool json);
