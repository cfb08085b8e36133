#include "simnet/PlantParser.h"

#include "simnet/FoldCase.h"

#include "platform/transport/Utf8Conversion.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace simnet {

PlantError::PlantError(std::size_t line, const std::string& message)
    : std::runtime_error(line == 0 ? message : "line " + std::to_string(line) + ": " + message),
      line_(line)
{
}

namespace {

struct Token {
    bool keyed = false;
    std::string key;
    std::string value;
};

class LineParser {
public:
    LineParser(std::size_t line)
        : line_(line)
    {
    }

    [[noreturn]] void Fail(const std::string& message) const { throw PlantError(line_, message); }

    std::vector<Token> Tokenize(const std::string& text) const
    {
        std::vector<Token> tokens;
        std::size_t i = 0;
        while (true) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
                ++i;
            if (i == text.size())
                break;
            Token token;
            bool quoted = false;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
                const char c = text[i];
                if (c == '"') {
                    quoted = true;
                    ++i;
                    while (true) {
                        if (i == text.size())
                            Fail("missing closing quote");
                        if (text[i] == '"') {
                            if (i + 1 < text.size() && text[i + 1] == '"') {
                                token.value.push_back('"');
                                i += 2;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        token.value.push_back(text[i++]);
                    }
                } else if (c == '=' && !token.keyed && !quoted) {
                    token.keyed = true;
                    token.key.swap(token.value);
                    ++i;
                } else {
                    token.value.push_back(c);
                    ++i;
                }
            }
            if (token.keyed && token.key.empty())
                Fail("'=' without a key");
            tokens.push_back(std::move(token));
        }
        return tokens;
    }

    std::wstring Wide(const std::string& utf8) const
    {
        if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            Fail("value too long");
        std::wstring out;
        if (!transport::Utf8ToWide(utf8, out))
            Fail("text is not UTF-8");
        return out;
    }

    // Decimal (optionally negative) or 0x hexadecimal, within [min, max].
    long long Number(const std::string& key, const std::string& text, long long min, unsigned long long max) const
    {
        std::size_t i = 0;
        bool negative = false;
        if (i < text.size() && text[i] == '-') {
            negative = true;
            ++i;
        }
        unsigned base = 10;
        if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
        if (i == text.size())
            Fail("'" + key + "' needs a number");
        unsigned long long value = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            unsigned digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (base == 16 && c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (base == 16 && c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                Fail("'" + key + "' is not a number: " + text);
            }
            if (value > (std::numeric_limits<unsigned long long>::max() - digit) / base)
                Fail("'" + key + "' out of range");
            value = value * base + digit;
        }
        if (negative) {
            if (min >= 0 || value > static_cast<unsigned long long>(-(min + 1)) + 1)
                Fail("'" + key + "' out of range");
            return value == 0 ? 0 : -static_cast<long long>(value - 1) - 1;
        }
        if (value > max)
            Fail("'" + key + "' out of range");
        return static_cast<long long>(value);
    }

    unsigned long long Unsigned(const std::string& key, const std::string& text, unsigned long long max) const
    {
        if (max <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            return static_cast<unsigned long long>(Number(key, text, 0, max));
        }
        // u64: no room for a sign; parse as unsigned hex or decimal.
        if (!text.empty() && text[0] == '-')
            Fail("'" + key + "' out of range");
        unsigned long long value = 0;
        std::size_t i = 0;
        unsigned base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            i = 2;
        }
        if (i == text.size())
            Fail("'" + key + "' needs a number");
        for (; i < text.size(); ++i) {
            const char c = text[i];
            unsigned digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
                digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
            } else {
                Fail("'" + key + "' is not a number: " + text);
            }
            if (value > (max - digit) / base)
                Fail("'" + key + "' out of range");
            value = value * base + digit;
        }
        return value;
    }

    std::int32_t Status(const std::string& key, const std::string& text) const
    {
        // Negative decimal, or any 32-bit pattern (0x80004005).
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(Number(key, text, -2147483648LL, 0xFFFFFFFFull)));
    }

    Bytes Hex(const std::string& key, const std::string& text) const
    {
        Bytes out;
        if (text.size() % 2 != 0)
            Fail("'" + key + "' needs an even number of hex digits");
        auto nibble = [&](char c) -> std::uint8_t {
            if (c >= '0' && c <= '9')
                return static_cast<std::uint8_t>(c - '0');
            if (c >= 'a' && c <= 'f')
                return static_cast<std::uint8_t>(c - 'a' + 10);
            if (c >= 'A' && c <= 'F')
                return static_cast<std::uint8_t>(c - 'A' + 10);
            Fail("'" + key + "' is not hexadecimal");
        };
        for (std::size_t i = 0; i < text.size(); i += 2) {
            out.push_back(static_cast<std::uint8_t>((nibble(text[i]) << 4) | nibble(text[i + 1])));
        }
        return out;
    }

    PlantGuid Guid(const std::string& text) const
    {
        std::string t = text;
        if (t.size() == 38 && t.front() == '{' && t.back() == '}')
            t = t.substr(1, 36);
        if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
            Fail("bad GUID: " + text);
        const std::string digits = t.substr(0, 8) + t.substr(9, 4) + t.substr(14, 4) + t.substr(19, 4) + t.substr(24);
        const Bytes b = Hex("id", digits);
        PlantGuid g;
        g.data1 = (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
                  (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
        g.data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
        g.data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
        for (int i = 0; i < 8; ++i)
            g.data4[i] = b[8 + i];
        return g;
    }

private:
    std::size_t line_;
};

std::string Substitute(const std::string& text, std::size_t n)
{
    std::string out;
    const std::string index = std::to_string(n);
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "{n}") == 0) {
            out += index;
            i += 3;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

void ApplyRecordKey(const LineParser& p, PlantRecord& r, const Token& t, bool& maskGiven, std::uint32_t& mask,
                    std::size_t& textLength)
{
    if (!t.keyed)
        p.Fail("record values are key=value: " + t.value);
    const std::string& k = t.key;
    const std::string& v = t.value;
    auto u16 = [&] { return static_cast<std::uint16_t>(p.Unsigned(k, v, 0xFFFF)); };
    if (k == "type") {
        r.type = u16();
        r.fieldMask |= kFieldType;
    } else if (k == "name") {
        r.name = p.Wide(v);
        r.fieldMask |= kFieldName;
    } else if (k == "sep") {
        const std::wstring sep = p.Wide(v);
        if (sep.size() > 3)
            p.Fail("'sep' holds at most three characters");
        r.separator = {};
        for (std::size_t i = 0; i < sep.size(); ++i)
            r.separator[i] = static_cast<std::uint16_t>(sep[i]);
        r.fieldMask |= kFieldSeparator;
    } else if (k == "number") {
        r.number = static_cast<std::uint32_t>(p.Unsigned(k, v, 0xFFFFFFFFu));
        r.fieldMask |= kFieldNumber;
    } else if (k == "word1") {
        r.word1 = u16();
        r.fieldMask |= kFieldWord1;
    } else if (k == "word2") {
        r.word2 = u16();
        r.fieldMask |= kFieldWord2;
    } else if (k == "word3") {
        r.word3 = u16();
        r.fieldMask |= kFieldWord3;
    } else if (k == "word4") {
        r.word4 = u16();
        r.fieldMask |= kFieldWord4;
    } else if (k == "quad1") {
        r.quad1 = p.Unsigned(k, v, std::numeric_limits<std::uint64_t>::max());
        r.fieldMask |= kFieldQuad1;
    } else if (k == "quad2") {
        r.quad2 = p.Unsigned(k, v, std::numeric_limits<std::uint64_t>::max());
        r.fieldMask |= kFieldQuad2;
    } else if (k == "quad3") {
        r.quad3 = p.Unsigned(k, v, std::numeric_limits<std::uint64_t>::max());
        r.fieldMask |= kFieldQuad3;
    } else if (k == "extra") {
        r.extra = p.Wide(v);
        r.fieldMask |= kFieldExtra;
    } else if (k == "text") {
        r.text = p.Wide(v);
        r.fieldMask |= kFieldText;
    } else if (k == "textlen") {
        textLength = static_cast<std::size_t>(p.Unsigned(k, v, 1u << 26));
        r.fieldMask |= kFieldText;
    } else if (k == "data") {
        r.data = p.Hex(k, v);
        r.fieldMask |= kFieldData;
    } else if (k == "mask") {
        mask = static_cast<std::uint32_t>(p.Unsigned(k, v, 0xFFFFFFFFu));
        maskGiven = true;
    } else if (k == "fixed") {
        r.fixedSize = static_cast<std::uint32_t>(p.Unsigned(k, v, 0x10000));
        if (r.fixedSize < kRecordFixedSize)
            p.Fail("'fixed' is at least 68");
    } else if (k == "pad") {
        r.framePadding = static_cast<std::uint32_t>(p.Unsigned(k, v, 0x10000));
    } else if (k == "reserved") {
        r.reservedFill = static_cast<std::uint8_t>(p.Unsigned(k, v, 0xFF));
    } else {
        p.Fail("unknown record key '" + k + "'");
    }
}

PlantRecord MakeRecord(const LineParser& p, const std::vector<Token>& tokens, std::size_t first, std::size_t n,
                       bool substitute)
{
    PlantRecord r;
    bool maskGiven = false;
    std::uint32_t mask = 0;
    std::size_t textLength = 0;
    bool hasTextLength = false;
    for (std::size_t i = first; i < tokens.size(); ++i) {
        Token t = tokens[i];
        if (substitute)
            t.value = Substitute(t.value, n);
        if (t.keyed && t.key == "textlen")
            hasTextLength = true;
        ApplyRecordKey(p, r, t, maskGiven, mask, textLength);
    }
    if (hasTextLength) {
        const std::wstring pattern = r.text.empty() ? std::wstring(L"x") : r.text;
        std::wstring text;
        text.reserve(textLength);
        while (text.size() < textLength)
            text += pattern;
        text.resize(textLength);
        r.text = text;
    }
    if (maskGiven)
        r.fieldMask = mask;
    return r;
}

// Every token from `from` on is key=value with a key of `allowed`.
void CheckKeys(const LineParser& p, const std::vector<Token>& tokens, std::size_t from,
               std::initializer_list<const char*> allowed)
{
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (!tokens[i].keyed)
            p.Fail("unexpected word '" + tokens[i].value + "'");
        bool ok = false;
        for (const char* a : allowed)
            ok = ok || tokens[i].key == a;
        if (!ok)
            p.Fail("unknown option '" + tokens[i].key + "'");
    }
}

const Token* Find(const std::vector<Token>& tokens, const char* key)
{
    for (const Token& t : tokens) {
        if (t.keyed && t.key == key)
            return &t;
    }
    return nullptr;
}

}  // namespace

Plant ParsePlant(const std::string& text)
{
    Plant plant;
    PlantMachine* machine = nullptr;
    PlantProcess* process = nullptr;
    Listing* listing = nullptr;
    std::set<std::wstring> machineNames;
    std::set<std::wstring> processNames, serviceNames, listingPaths, itemPaths;

    std::size_t lineNumber = 0;
    std::size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;  // a byte-order mark
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        LineParser p(lineNumber);
        std::size_t firstChar = line.find_first_not_of(" \t\r");
        if (firstChar == std::string::npos || line[firstChar] == '#') {
            if (end == text.size())
                break;
            continue;
        }
        const std::vector<Token> tokens = p.Tokenize(line);
        const std::string& directive = tokens[0].value;
        if (tokens[0].keyed)
            p.Fail("a line starts with a directive");
        auto needWord = [&](const char* what) -> std::wstring {
            if (tokens.size() < 2 || tokens[1].keyed)
                p.Fail(directive + " needs " + what);
            std::wstring w = p.Wide(tokens[1].value);
            if (w.empty())
                p.Fail(directive + " needs " + what);
            return w;
        };

        if (directive == "machine") {
            PlantMachine m;
            m.name = needWord("a name");
            if (m.name.find_first_of(L" \t") != std::wstring::npos)
                p.Fail("machine names have no blanks");
            for (std::size_t i = 2; i < tokens.size(); ++i) {
                if (tokens[i].keyed || tokens[i].value != "local")
                    p.Fail("unexpected '" + tokens[i].value + "'");
                m.local = true;
            }
            if (m.local) {
                for (const PlantMachine& other : plant.machines) {
                    if (other.local)
                        p.Fail("a second local machine");
                }
            }
            if (!machineNames.insert(FoldCase(m.name)).second)
                p.Fail("machine named twice");
            plant.machines.push_back(std::move(m));
            machine = &plant.machines.back();
            process = nullptr;
            listing = nullptr;
            processNames.clear();
        } else if (directive == "process") {
            if (machine == nullptr)
                p.Fail("process outside a machine");
            PlantProcess pr;
            pr.name = needWord("a name");
            CheckKeys(p, tokens, 2, {});
            if (!processNames.insert(FoldCase(pr.name)).second)
                p.Fail("process named twice on its machine");
            machine->processes.push_back(std::move(pr));
            process = &machine->processes.back();
            listing = nullptr;
            serviceNames.clear();
            listingPaths.clear();
            itemPaths.clear();
        } else if (directive == "service") {
            if (process == nullptr)
                p.Fail("service outside a process");
            PlantService s;
            s.name = needWord("a name");
            CheckKeys(p, tokens, 2, {"protocol", "version", "reply", "ask"});
            if (const Token* t = Find(tokens, "protocol")) {
                if (t->value == "1" || t->value == "legacy") {
                    s.protocols = kProtocolLegacy;
                } else if (t->value == "2" || t->value == "xt") {
                    s.protocols = kProtocolXT;
                } else if (t->value == "1+2" || t->value == "both") {
                    s.protocols = kProtocolLegacy | kProtocolXT;
                } else {
                    p.Fail("protocol is 1, 2 or 1+2 (legacy, xt or both)");
                }
            }
            if (const Token* t = Find(tokens, "version"))
                s.version = static_cast<std::uint8_t>(p.Unsigned("version", t->value, 0xFF));
            if (const Token* t = Find(tokens, "reply")) {
                const auto code = p.Unsigned("reply", t->value, 0xFF);
                if (code != 0x86 && code != 0x87)
                    p.Fail("reply is 0x86 or 0x87");
                s.classAdsReply = static_cast<std::uint8_t>(code);
            }
            if (const Token* t = Find(tokens, "ask")) {
                if (t->value != "first")
                    p.Fail("ask is 'first'");
                s.classAdsAskFirst = true;
            }
            if (!serviceNames.insert(FoldCase(s.name)).second)
                p.Fail("service named twice in its process");
            process->services.push_back(std::move(s));
        } else if (directive == "listing" || directive == "items") {
            if (process == nullptr)
                p.Fail(directive + " outside a process");
            Listing l;
            l.path = needWord("a path");
            l.replyType = directive == "items" ? 19 : 17;
            CheckKeys(p, tokens, 2, {"reply", "status", "chunk"});
            if (const Token* t = Find(tokens, "reply")) {
                const auto type = p.Unsigned("reply", t->value, 0xFF);
                if (type != 17 && type != 19)
                    p.Fail("reply is 17 or 19");
                l.replyType = static_cast<std::uint8_t>(type);
            }
            if (const Token* t = Find(tokens, "status"))
                l.status = p.Status("status", t->value);
            if (const Token* t = Find(tokens, "chunk"))
                l.chunk = static_cast<std::uint32_t>(p.Unsigned("chunk", t->value, 0xFFFF));
            std::vector<Listing>& target = directive == "items" ? process->items : process->listings;
            std::set<std::wstring>& paths = directive == "items" ? itemPaths : listingPaths;
            if (!paths.insert(FoldCase(l.path)).second)
                p.Fail(directive + " path named twice in its process");
            target.push_back(std::move(l));
            listing = &target.back();
        } else if (directive == "record") {
            if (listing == nullptr)
                p.Fail("record outside a listing");
            listing->records.push_back(MakeRecord(p, tokens, 1, 0, false));
        } else if (directive == "generate") {
            if (listing == nullptr)
                p.Fail("generate outside a listing");
            if (tokens.size() < 2 || !tokens[1].keyed || tokens[1].key != "count")
                p.Fail("generate starts with count=N");
            const auto count = p.Unsigned("count", tokens[1].value, 1000000);
            for (std::size_t n = 1; n <= count; ++n)
                listing->records.push_back(MakeRecord(p, tokens, 2, n, true));
        } else if (directive == "resolve") {
            if (process == nullptr)
                p.Fail("resolve outside a process");
            Resolution r;
            r.path = needWord("a path");
            CheckKeys(p, tokens, 2, {"machine", "process", "service", "item", "status"});
            if (const Token* t = Find(tokens, "machine"))
                r.machine = p.Wide(t->value);
            if (const Token* t = Find(tokens, "process"))
                r.process = p.Wide(t->value);
            if (const Token* t = Find(tokens, "service"))
                r.service = p.Wide(t->value);
            if (const Token* t = Find(tokens, "item")) {
                r.hasItemPath = true;
                r.itemPath = p.Wide(t->value);
            }
            if (const Token* t = Find(tokens, "status"))
                r.status = p.Status("status", t->value);
            if (r.status >= 0 && (r.machine.empty() || r.process.empty() || r.service.empty())) {
                p.Fail("resolve needs machine, process and service");
            }
            process->resolutions.push_back(std::move(r));
        } else if (directive == "advertise") {
            Advertisement a;
            a.name = needWord("a machine name");
            CheckKeys(p, tokens, 2, {"flags", "detail", "id"});
            if (const Token* t = Find(tokens, "flags"))
                a.flags = static_cast<std::uint32_t>(p.Unsigned("flags", t->value, 0xFFFFFFFFu));
            const Token* detail = Find(tokens, "detail");
            const Token* id = Find(tokens, "id");
            if ((detail == nullptr) != (id == nullptr))
                p.Fail("details need both detail and id");
            if (detail != nullptr) {
                a.hasDetails = true;
                a.detailName = p.Wide(detail->value);
                a.id = p.Guid(id->value);
            }
            plant.advertised.push_back(std::move(a));
        } else {
            p.Fail("unknown directive '" + directive + "'");
        }
        if (end == text.size())
            break;
    }
    return plant;
}

Plant LoadPlantFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PlantError(0, "cannot open plant file " + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw PlantError(0, "cannot read plant file " + path);
    return ParsePlant(text);
}

}  // namespace simnet
