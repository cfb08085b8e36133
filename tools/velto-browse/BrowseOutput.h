// Printing browse records as text rows or JSON objects (UTF-8 on standard output).
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "browser/VeltoBrowser.h"

std::string ToUtf8(const wchar_t* text, std::size_t length);
std::string ToUtf8(const std::wstring& text);

// One text row: the record's path, then every field its mask carries.
std::string FormatRecordText(const std::wstring& path, const BrowseRecord& rec);
// One JSON object with the same content.
std::string FormatRecordJson(const std::wstring& path, const BrowseRecord& rec, int depth);

// The record's fields by their key ("type", "text", ...), each value as -j (json) or a text row
// (shortened texts) writes it.
std::vector<std::pair<std::string, std::string>> RecordFields(const BrowseRecord& rec, bool json);
// A string as a JSON string literal.
std::string JsonString(const std::string& utf8);
