#include "simnet/PlantParser.h"

#include "simnet/FoldCase.h"
#include "simnet/IPv4Address.h"

#include "platform/transport/Utf8Conversion.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace simnet {

PlantError::PlantError(std::size_t line, const std::string& message)
    : std::runtime_error(line == 0 ? message : "line " + std::to_string(line) + ": " + message),
      line_(line)
{
}

namespace {

using Token = PlantWord;

// Splits one line into tokens and reads their values (UTF-8 text, numbers, status codes, hex
// bytes, GUIDs); every failure names the line.
class ValueParser {
public:
    ValueParser(std::size_t line)
        : line_(line)
    {
    }

    [[noreturn]] void Fail(const std::string& message) const { throw PlantError(line_, message); }

    // Splits at blanks outside quotes. Quotes may start inside a word and are dropped, and a
    // doubled quote inside them stands for one: name="a ""b""" gives key name and value a "b". A
    // '#' is ordinary text here; ParsePlant recognises comments only at the start of a line.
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
                    // The text so far becomes the key and value starts again empty. Only the first
                    // '=' outside quotes does this, and only if no quote came before it: x=a=b has
                    // the value a=b, while "a=b" in quotes is a plain word.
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
        // More than two characters must remain, so a bare "0x" is read as decimal and fails at the
        // 'x'.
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
            // Tests before multiplying, so value * base + digit cannot wrap. At
            // 1844674407370955161 a decimal digit of 5 still fits in 64 bits and a 6 is refused.
            if (value > (std::numeric_limits<unsigned long long>::max() - digit) / base)
                Fail("'" + key + "' out of range");
            value = value * base + digit;
        }
        if (negative) {
            // -(min + 1) + 1 is the size of min without negating min itself, which would overflow
            // for the lowest long long. For a min of -2147483648 it gives 2147483648. A min of 0
            // or more refuses any minus sign, even in "-0".
            if (min >= 0 || value > static_cast<unsigned long long>(-(min + 1)) + 1)
                Fail("'" + key + "' out of range");
            // Built from value - 1 for the same reason: the size of the lowest long long has no
            // positive counterpart in that type.
            return value == 0 ? 0 : -static_cast<long long>(value - 1) - 1;
        }
        if (value > max)
            Fail("'" + key + "' out of range");
        return static_cast<long long>(value);
    }

    // Limits that fit a long long go through Number with a minimum of 0. Larger ones, as for the
    // quad keys, are parsed here because Number returns a signed type.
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

    // The cast through uint32_t lets both spellings meet: 0x80004005 and -2147467259 give the same
    // status.
    std::int32_t Status(const std::string& key, const std::string& text) const
    {
        // Negative decimal, or any 32-bit pattern (0x80004005).
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(Number(key, text, -2147483648LL, 0xFFFFFFFFull)));
    }

    // Takes digits in pairs, high half first: 0A1f gives the bytes 0x0A and 0x1F. A 0x prefix or a
    // separator is refused, and empty text gives empty bytes.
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

    // Accepts the 36-character form with or without braces. Digits are read in written order, so
    // 00112233-4455-6677-8899-aabbccddeeff gives data1 0x00112233, data2 0x4455, data3 0x6677 and
    // data4 from 0x88 to 0xFF.
    PlantGuid Guid(const std::string& text) const
    {
        std::string t = text;
        if (t.size() == 38 && t.front() == '{' && t.back() == '}')
            t = t.substr(1, 36);
        if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
            Fail("bad GUID: " + text);
        // The dashes are cut out by position, which leaves 32 digits and so exactly 16 bytes for
        // the indexing below; a dash elsewhere fails in Hex.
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

// Puts the number n in place of "{n}" wherever it occurs: for n 12, "T{n}" becomes "T12".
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

// A record being read from its key=value tokens; mask= and textlen= take effect once all are read.
struct RecordDraft {
    PlantRecord record;
    bool maskGiven = false;
    std::uint32_t mask = 0;
    bool hasTextLength = false;
    std::size_t textLength = 0;
};

// One key=value of a record line, read as the key's field needs it.
struct RecordValue {
    const ValueParser& p;
    const std::string& key;
    const std::string& text;

    std::uint16_t U16() const { return static_cast<std::uint16_t>(p.Unsigned(key, text, 0xFFFF)); }
    std::uint32_t U32() const { return static_cast<std::uint32_t>(p.Unsigned(key, text, 0xFFFFFFFFu)); }
    std::uint64_t U64() const { return p.Unsigned(key, text, std::numeric_limits<std::uint64_t>::max()); }
    std::wstring Wide() const { return p.Wide(text); }
};

// A record key, the field-mask bit it sets (0: none) and how its value is stored.
struct RecordKey {
    const char* key;
    std::uint32_t fieldBit;
    void (*apply)(const RecordValue& value, RecordDraft& draft);
};

void ApplySeparator(const RecordValue& v, RecordDraft& d)
{
    const std::wstring sep = v.Wide();
    if (sep.size() > 3)
        v.p.Fail("'sep' holds at most three characters");
    d.record.separator = {};
    for (std::size_t i = 0; i < sep.size(); ++i)
        d.record.separator[i] = static_cast<std::uint16_t>(sep[i]);
}

void ApplyFixedSize(const RecordValue& v, RecordDraft& d)
{
    d.record.fixedSize = static_cast<std::uint32_t>(v.p.Unsigned(v.key, v.text, 0x10000));
    if (d.record.fixedSize < kRecordFixedSize)
        v.p.Fail("'fixed' is at least 68");
}

const RecordKey kRecordKeys[] = {
    {"type", kFieldType, [](const RecordValue& v, RecordDraft& d) { d.record.type = v.U16(); }},
    {"name", kFieldName, [](const RecordValue& v, RecordDraft& d) { d.record.name = v.Wide(); }},
    {"sep", kFieldSeparator, ApplySeparator},
    {"number", kFieldNumber, [](const RecordValue& v, RecordDraft& d) { d.record.number = v.U32(); }},
    {"word1", kFieldWord1, [](const RecordValue& v, RecordDraft& d) { d.record.word1 = v.U16(); }},
    {"word2", kFieldWord2, [](const RecordValue& v, RecordDraft& d) { d.record.word2 = v.U16(); }},
    {"word3", kFieldWord3, [](const RecordValue& v, RecordDraft& d) { d.record.word3 = v.U16(); }},
    {"word4", kFieldWord4, [](const RecordValue& v, RecordDraft& d) { d.record.word4 = v.U16(); }},
    {"quad1", kFieldQuad1, [](const RecordValue& v, RecordDraft& d) { d.record.quad1 = v.U64(); }},
    {"quad2", kFieldQuad2, [](const RecordValue& v, RecordDraft& d) { d.record.quad2 = v.U64(); }},
    {"quad3", kFieldQuad3, [](const RecordValue& v, RecordDraft& d) { d.record.quad3 = v.U64(); }},
    {"extra", kFieldExtra, [](const RecordValue& v, RecordDraft& d) { d.record.extra = v.Wide(); }},
    {"text", kFieldText, [](const RecordValue& v, RecordDraft& d) { d.record.text = v.Wide(); }},
    {"textlen", kFieldText,
     [](const RecordValue& v, RecordDraft& d) {
         d.textLength = static_cast<std::size_t>(v.p.Unsigned(v.key, v.text, 1u << 26));
         d.hasTextLength = true;
     }},
    {"data", kFieldData, [](const RecordValue& v, RecordDraft& d) { d.record.data = v.p.Hex(v.key, v.text); }},
    {"mask", 0,
     [](const RecordValue& v, RecordDraft& d) {
         d.mask = v.U32();
         d.maskGiven = true;
     }},
    {"fixed", 0, ApplyFixedSize},
    {"pad", 0,
     [](const RecordValue& v, RecordDraft& d) {
         d.record.framePadding = static_cast<std::uint32_t>(v.p.Unsigned(v.key, v.text, 0x10000));
     }},
    {"reserved", 0,
     [](const RecordValue& v, RecordDraft& d) {
         d.record.reservedFill = static_cast<std::uint8_t>(v.p.Unsigned(v.key, v.text, 0xFF));
     }},
};

void ApplyRecordKey(const ValueParser& p, const Token& t, RecordDraft& draft)
{
    if (!t.keyed)
        p.Fail("record values are key=value: " + t.value);
    for (const RecordKey& k : kRecordKeys) {
        if (t.key == k.key) {
            k.apply(RecordValue{p, t.key, t.value}, draft);
            draft.record.fieldMask |= k.fieldBit;
            return;
        }
    }
    p.Fail("unknown record key '" + t.key + "'");
}

// Applies textlen= and mask= once every key of the line has been read.
void FinishRecord(RecordDraft& draft)
{
    PlantRecord& r = draft.record;
    if (draft.hasTextLength) {
        const std::wstring pattern = r.text.empty() ? std::wstring(L"x") : r.text;
        std::wstring text;
        text.reserve(draft.textLength);
        while (text.size() < draft.textLength)
            text += pattern;
        text.resize(draft.textLength);
        r.text = text;
    }
    if (draft.maskGiven)
        r.fieldMask = draft.mask;
}

PlantRecord MakeRecord(const ValueParser& p, const std::vector<Token>& tokens, std::size_t first, std::size_t n,
                       bool substitute)
{
    RecordDraft draft;
    for (std::size_t i = first; i < tokens.size(); ++i) {
        Token t = tokens[i];
        if (substitute)
            t.value = Substitute(t.value, n);
        ApplyRecordKey(p, t, draft);
    }
    FinishRecord(draft);
    return std::move(draft.record);
}

// Every token from `from` on is key=value with a key of `allowed`.
void CheckKeys(const ValueParser& p, const std::vector<Token>& tokens, std::size_t from,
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

// Answers the first match, so with a repeated option the earlier one counts, unlike in records.
// The pointer refers into tokens and is valid only as long as they are.
const Token* Find(const std::vector<Token>& tokens, const char* key)
{
    for (const Token& t : tokens) {
        if (t.keyed && t.key == key)
            return &t;
    }
    return nullptr;
}

// Where the lines read so far have got to: the machine, process and listing the next lines add
// to, and the names already taken at each level. The pointers point into plant.
struct PlantCursor {
    explicit PlantCursor(Plant& p)
        : plant(p)
    {
    }

    Plant& plant;
    PlantMachine* machine = nullptr;
    PlantProcess* process = nullptr;
    Listing* listing = nullptr;
    std::set<std::wstring> machineNames;
    std::set<std::wstring> processNames, serviceNames, listingPaths, itemPaths;
};

// One directive line: tokens[0] is the directive.
struct DirectiveLine {
    const ValueParser& p;
    const std::vector<Token>& tokens;

    const std::string& Directive() const { return tokens[0].value; }

    // The line's second word, which must be a non-empty bare value.
    std::wstring NeedWord(const char* what) const
    {
        if (tokens.size() < 2 || tokens[1].keyed)
            p.Fail(Directive() + " needs " + what);
        std::wstring w = p.Wide(tokens[1].value);
        if (w.empty())
            p.Fail(Directive() + " needs " + what);
        return w;
    }
};

void AddMachine(const DirectiveLine& line, PlantCursor& cursor)
{
    const ValueParser& p = line.p;
    const std::vector<Token>& tokens = line.tokens;
    PlantMachine m;
    m.name = line.NeedWord("a name");
    if (m.name.find_first_of(L" \t") != std::wstring::npos)
        p.Fail("machine names have no blanks");
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        if (tokens[i].keyed && tokens[i].key == "address" && !m.address) {
            try {
                m.address = ParseIPv4Address(tokens[i].value);
            } catch (const std::invalid_argument& e) {
                p.Fail(e.what());
            }
            continue;
        }
        if (tokens[i].keyed || tokens[i].value != "local")
            p.Fail("unexpected '" + (tokens[i].keyed ? tokens[i].key + "=" : std::string()) + tokens[i].value + "'");
        m.local = true;
    }
    if (m.local) {
        for (const PlantMachine& other : cursor.plant.machines) {
            if (other.local)
                p.Fail("a second local machine");
        }
    }
    if (!cursor.machineNames.insert(FoldCase(m.name)).second)
        p.Fail("machine named twice");
    cursor.plant.machines.push_back(std::move(m));
    cursor.machine = &cursor.plant.machines.back();
    cursor.process = nullptr;
    cursor.listing = nullptr;
    cursor.processNames.clear();
}

void AddProcess(const DirectiveLine& line, PlantCursor& cursor)
{
    const ValueParser& p = line.p;
    if (cursor.machine == nullptr)
        p.Fail("process outside a machine");
    PlantProcess pr;
    pr.name = line.NeedWord("a name");
    CheckKeys(p, line.tokens, 2, {});
    if (!cursor.processNames.insert(FoldCase(pr.name)).second)
        p.Fail("process named twice on its machine");
    cursor.machine->processes.push_back(std::move(pr));
    cursor.process = &cursor.machine->processes.back();
    cursor.listing = nullptr;
    cursor.serviceNames.clear();
    cursor.listingPaths.clear();
    cursor.itemPaths.clear();
}

void AddService(const DirectiveLine& line, PlantCursor& cursor)
{
    const ValueParser& p = line.p;
    const std::vector<Token>& tokens = line.tokens;
    if (cursor.process == nullptr)
        p.Fail("service outside a process");
    PlantService s;
    s.name = line.NeedWord("a name");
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
    if (!cursor.serviceNames.insert(FoldCase(s.name)).second)
        p.Fail("service named twice in its process");
    cursor.process->services.push_back(std::move(s));
}

// "listing" (answered by PROCESS) and "items" (answered by ZEZIRIVADI_BROWSER).
void AddListing(const DirectiveLine& line, PlantCursor& cursor)
{
    const ValueParser& p = line.p;
    const std::vector<Token>& tokens = line.tokens;
    const std::string& directive = line.Directive();
    if (cursor.process == nullptr)
        p.Fail(directive + " outside a process");
    Listing l;
    l.path = line.NeedWord("a path");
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
    std::vector<Listing>& target = directive == "items" ? cursor.process->items : cursor.process->listings;
    std::set<std::wstring>& paths = directive == "items" ? cursor.itemPaths : cursor.listingPaths;
    if (!paths.insert(FoldCase(l.path)).second)
        p.Fail(directive + " path named twice in its process");
    target.push_back(std::move(l));
    cursor.listing = &target.back();
}

void AddRecord(const DirectiveLine& line, PlantCursor& cursor)
{
    if (cursor.listing == nullptr)
        line.p.Fail("record outside a listing");
    cursor.listing->records.push_back(MakeRecord(line.p, line.tokens, 1, 0, false));
}

void GenerateRecords(const DirectiveLine& line, PlantCursor& cursor)
{
    const ValueParser& p = line.p;
    const std::vector<Token>& tokens = line.tokens;
    if (cursor.listing == nullptr)
        p.Fail("generate outside a listing");
    if (tokens.size() < 2 || !tokens[1].keyed || tokens[1].key != "count")
        p.Fail("generate starts with count=N");
    const auto count = p.Unsigned("count", tokens[1].value, 1000000);
    for (std::size_t n = 1; n <= count; ++n)
        cursor.listing->records.push_back(MakeRecord(p, tokens, 2, n, true));
}

void AddResolution(const DirectiveLine& line, PlantCursor& cursor)
{
    const ValueParser& p = line.p;
    const std::vector<Token>& tokens = line.tokens;
    if (cursor.process == nullptr)
        p.Fail("resolve outside a process");
    Resolution r;
    r.path = line.NeedWord("a path");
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
    // A success names all three; a value given empty ("") is sent empty.
    const bool named = Find(tokens, "machine") && Find(tokens, "process") && Find(tokens, "service");
    if (r.status >= 0 && !named) {
        p.Fail("resolve needs machine, process and service");
    }
    cursor.process->resolutions.push_back(std::move(r));
}

void AddAdvertisement(const DirectiveLine& line, PlantCursor& cursor)
{
    const ValueParser& p = line.p;
    const std::vector<Token>& tokens = line.tokens;
    Advertisement a;
    a.name = line.NeedWord("a machine name");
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
    cursor.plant.advertised.push_back(std::move(a));
}

// A directive's keyword (exact) and what it adds below the cursor.
struct Directive {
    const char* keyword;
    void (*add)(const DirectiveLine& line, PlantCursor& cursor);
};

const Directive kDirectives[] = {
    {"machine", AddMachine},          // a machine with its own service directory
    {"process", AddProcess},          // of the machine above
    {"service", AddService},          // of the process above
    {"listing", AddListing},          // what the process's PROCESS service answers to request 12
    {"items", AddListing},            // the same for its ZEZIRIVADI_BROWSER service, request 14
    {"record", AddRecord},            // one record of the listing above
    {"generate", GenerateRecords},    // count=N records of the listing above
    {"resolve", AddResolution},       // what the process's PROCESS service answers to request 16
    {"advertise", AddAdvertisement},  // a machine the class-ads service lists
};

// One line of the file; blank lines and comments add nothing.
void ParseLine(const std::string& text, std::size_t lineNumber, PlantCursor& cursor)
{
    const ValueParser p(lineNumber);
    const std::size_t firstChar = text.find_first_not_of(" \t\r");
    if (firstChar == std::string::npos || text[firstChar] == '#')
        return;
    const std::vector<Token> tokens = p.Tokenize(text);
    if (tokens[0].keyed)
        p.Fail("a line starts with a directive");
    for (const Directive& d : kDirectives) {
        if (tokens[0].value == d.keyword) {
            d.add(DirectiveLine{p, tokens}, cursor);
            return;
        }
    }
    p.Fail("unknown directive '" + tokens[0].value + "'");
}

}  // namespace

std::vector<PlantWord> SplitPlantWords(const std::string& line) { return ValueParser(0).Tokenize(line); }

void ApplyRecordFields(const std::vector<PlantWord>& words, std::size_t from, PlantRecord& record)
{
    const ValueParser p(0);
    RecordDraft draft;
    draft.record = record;
    for (std::size_t i = from; i < words.size(); ++i)
        ApplyRecordKey(p, words[i], draft);
    FinishRecord(draft);
    record = std::move(draft.record);
}

Plant ParsePlant(const std::string& text)
{
    Plant plant;
    PlantCursor cursor(plant);
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;  // a byte-order mark
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ParseLine(text.substr(start, end - start), ++lineNumber, cursor);
        if (end == text.size())
            break;
        start = end + 1;
    }
    return plant;
}

Plant LoadPlantFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are, so carriage returns and a byte-order mark reach
    // ParsePlant, which handles both.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PlantError(0, "cannot open plant file " + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw PlantError(0, "cannot read plant file " + path);
    return ParsePlant(text);
}

}  // namespace simnet
