// The equality of machine, process and service names on both protocols: equal when they differ
// only in case, compared ordinal, character by character through the system's upper-case table,
// with no locale. A name travels between peers that compare it on their own side (the directory,
// the service that reads a hello, the client that picks an entry of a listing), so the rule must
// not depend on either side's user locale: a linguistic comparison equates "co-op" with "coop" and
// "straße" with "STRASSE", and in a Turkish locale does not equate "i" with "I".
#pragma once

#include <string>

namespace transport {

bool SameName(const std::wstring& a, const std::wstring& b);
// The same rule over names as they travel, in UTF-8; bytes that are not UTF-8 match only exactly.
bool SameUtf8Name(const std::string& a, const std::string& b);

}  // namespace transport
