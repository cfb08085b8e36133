/*
 * Feeds small INI texts to the document and compares what it holds, or what it writes, with
 * expected strings. The grammar tests flatten a parsed document into one line of text, so order,
 * merging and quoting are checked in a single comparison. The write tests go round in a circle:
 * parse or set values, write, parse the result and compare, because splitting long values must
 * never change what the next load sees. The change tests edit a document in memory and check that
 * names or values which would not survive that circle are refused. The last test repeats the
 * circle with generated content.
 */
#include "velto/skstatic/IniDocument.h"

#include <gtest/gtest.h>

#include <string>

using velto::skstatic::IniDocument;

namespace {

// The document as "[Section] name=value name="quoted" | [Next] ...".
std::string Describe(const IniDocument& doc)
{
    // Sections and entries come out in stored order. Quotes appear both for an entry marked as
    // quoted and for quote characters inside a value, so the expected strings tell a stripped pair
    // from a lone quote only by their balance.
    std::string out;
    for (const IniDocument::Section& s : doc.Sections()) {
        if (!out.empty())
            out += " | ";
        out += "[" + s.name + "]";
        for (const IniDocument::Entry& e : s.entries) {
            out += " " + e.name + "=";
            out += e.quote ? "\"" + e.value + "\"" : e.value;
        }
    }
    return out;
}

std::string ParseAndDescribe(const std::string& text)
{
    IniDocument doc;
    // The size is passed along because some texts contain NUL bytes, where a C string would end
    // early.
    EXPECT_TRUE(doc.Parse(text.data(), text.size()));
    return Describe(doc);
}

struct GrammarCase {
    const char* what;
    std::string text;
    const char* expected;
};

}  // namespace

TEST(IniDocumentGrammar, LinesSectionsKeysAndQuotes)
{
    // In the merging case the second [veltosockets] adds to the first section, which keeps its
    // place and spelling: b is appended, and A = 3 overwrites a without moving it, giving a=3 b=2.
    // In the quotes case only a complete pair is stripped, so a single quote, or one with no
    // partner at the end, stays part of the value. The explicit length of 35 keeps the text beyond
    // the embedded NUL.
    const GrammarCase cases[] = {
        {"blanks around name, = and value", "[S]\r\n  \tKey1 \t=  42  \r\n", "[S] Key1=42"},
        {"comments, blank lines, keys before any section",
         "k0 = early\r\n; c = 1\r\n   ;[T]\r\n\r\n[S]\r\n  ; k = 2\r\nk = 3\r\n", "[S] k=3"},
        {"malformed key lines are ignored", "[S]\r\nnoequals\r\n = novalue\r\nempty =   \r\nok = 1\r\n", "[S] ok=1"},
        {"malformed headers are ignored and keys stay in the section before",
         "[S]\r\na = 1\r\n[T\r\nb = 2\r\n[  ]\r\nc = 3\r\n", "[S] a=1 b=2 c=3"},
        {"header blanks, text after ] and merging by name without case",
         "[ VeltoSockets ] trailing\r\na = 1\r\n[Other]\r\nx = 0\r\n[veltosockets]\r\nb = 2\r\nA = 3\r\n",
         "[VeltoSockets] a=3 b=2 | [Other] x=0"},
        {"the value runs from the first =", "[S]\r\nk = a = b\r\n", "[S] k=a = b"},
        {"quotes", "[S]\r\nq = \"abc\"\r\nspaced = \" a b \"\r\none = \"\r\nempty = \"\"\r\nhalf = \"x\r\n",
         "[S] q=\"abc\" spaced=\" a b \" one=\" empty=\"\" half=\"x"},
        {"a repeated key takes the later quote", "[S]\r\nq = \"a\"\r\nq = b\r\n", "[S] q=b"},
        {"CR, LF, CR LF and NUL all end lines", std::string("[S]\ra = 1\nb = 2\r\nc = 3\0d = 4\n\re = 5", 35),
         "[S] a=1 b=2 c=3 d=4 e=5"},
        {"a UTF-8 byte-order mark is skipped", "\xEF\xBB\xBF[S]\r\nk = v\r\n", "[S] k=v"},
        {"names compare trimmed and without case", "[S]\r\nMachine = 1\r\n  MACHINE\t= 2\r\n", "[S] Machine=2"},
    };
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseAndDescribe(c.text), c.expected);
    }
}

TEST(IniDocumentGrammar, UnicodeByteOrderMarksAreRefused)
{
    // The lengths are given because the four-byte marks contain NULs. What follows each mark is
    // plain single-byte text that would parse by itself, so the mark alone must cause the refusal.
    const std::string marks[] = {
        std::string("\xFF\xFE", 2),
        std::string("\xFE\xFF", 2),
        std::string("\xFF\xFE\0\0", 4),
        std::string("\0\0\xFE\xFF", 4),
    };
    for (const std::string& mark : marks) {
        const std::string text = mark + "[S]\r\nk = v\r\n";
        IniDocument doc;
        EXPECT_FALSE(doc.Parse(text.data(), text.size()));
        EXPECT_TRUE(doc.Sections().empty());
        EXPECT_EQ(doc.FindEntry("S", "k"), nullptr);
    }
}

TEST(IniDocumentGrammar, LookupAndLineNumbers)
{
    const std::string text = "; header\r\n[ Net ]\r\n\r\n  Timeout = 5\r\n[net]\r\ntimeout = 7\r\n";
    IniDocument doc;
    ASSERT_TRUE(doc.Parse(text.data(), text.size()));
    const IniDocument::Entry* e = doc.FindEntry(" NET\t", "TIMEOUT ");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, "7");
    EXPECT_EQ(e->line, 6u);
    EXPECT_EQ(doc.FindSection("net")->line, 2u);
    // A name must match in full; the beginning of Timeout finds nothing.
    EXPECT_EQ(doc.FindEntry("Net", "Time"), nullptr);
    EXPECT_EQ(doc.FindEntry("Other", "Timeout"), nullptr);
}

TEST(IniDocumentGrammar, ContinuationRunsAreJoined)
{
    // A part is named by a base, a blank, the word Line and digits up to the end. Number 1 opens a
    // run, and following parts with the same base extend it whatever their number: Line1, Line0009
    // and Line2 give a, b and c in file order. A part that follows no open run of its base stays
    // an ordinary key under its full name. When the joined key already exists, it takes the new
    // value in the old place, which is how A = plain becomes A=xy ahead of B.
    const GrammarCase cases[] = {
        {"a run becomes one key in the place of its first part",
         "[S]\r\nX = 0\r\nA Line0001 = ab\r\nA Line0002 = cd\r\nA Line0003 = \"e f\"\r\nY = 9\r\n",
         "[S] X=0 A=abcde f Y=9"},
        {"a single part is a run too", "[S]\r\nK Line0001 = v\r\n", "[S] K=v"},
        {"a key without the suffix ends the run", "[S]\r\nA Line0001 = a\r\nZ = z\r\nA Line0002 = b\r\n",
         "[S] A=a Z=z A Line0002=b"},
        {"another base name ends the run", "[S]\r\nA Line0001 = a\r\nB Line0002 = b\r\n", "[S] A=a B Line0002=b"},
        {"numbers other than 1 continue, in file order", "[S]\r\nA Line1 = a\r\nA Line0009 = b\r\nA Line2 = c\r\n",
         "[S] A=abc"},
        {"a run needs a start at number 1", "[S]\r\nA Line0002 = a\r\nA Line0000 = b\r\n",
         "[S] A Line0002=a A Line0000=b"},
        {"digits must run to the end of the name", "[S]\r\nA Line0001x = a\r\nALine0001 = b\r\n",
         "[S] A Line0001x=a ALine0001=b"},
        {"a number 1 starts a new run; the later run wins in the first place",
         "[S]\r\nA Line0001 = a\r\nA Line0002 = b\r\nA Line1 = c\r\nA Line2 = d\r\n", "[S] A=cd"},
        {"a joined key meets a plain key of its name",
         "[S]\r\nA = plain\r\nB = 1\r\na Line0001 = x\r\na line0002 = y\r\n", "[S] A=xy B=1"},
        {"runs are per section", "[S]\r\nA Line0001 = a\r\n[T]\r\nA Line0002 = b\r\n", "[S] A=a | [T] A Line0002=b"},
    };
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseAndDescribe(c.text), c.expected);
    }
}

TEST(IniDocumentWrite, GoldenBytes)
{
    // Input with bare LF, uneven blanks and a split section comes out in one fixed form: CR LF,
    // one blank around =, and an empty line between sections but not after the last. The
    // byte-order mark and the comment are lost on writing, the quotes and the empty section are
    // kept, and 6000 stands where 5000 was.
    const std::string text =
        "\xEF\xBB\xBF; comment\n[ VeltoSockets ]\nConnectTimeout=5000\n  name  =  \"quoted value\"  \n"
        "[Registered Machines]\nPC1=True\n[Empty]\n[veltosockets]\nConnectTimeout = 6000\n";
    IniDocument doc;
    ASSERT_TRUE(doc.Parse(text.data(), text.size()));
    EXPECT_EQ(doc.Write(), "[VeltoSockets]\r\n"
                           "ConnectTimeout = 6000\r\n"
                           "name = \"quoted value\"\r\n"
                           "\r\n"
                           "[Registered Machines]\r\n"
                           "PC1 = True\r\n"
                           "\r\n"
                           "[Empty]\r\n");
    IniDocument empty;
    EXPECT_EQ(empty.Write(), "");
}

TEST(IniDocumentWrite, LongValuesAreSplitAndReadBack)
{
    std::string digits;
    for (int i = 0; i < 15; ++i)
        digits += "0123456789";  // 150 characters
    // The limit counts the whole line without its CR LF. "Key = " takes 6, so 74 digits still fit
    // in 80 and 75 do not. Once split, "Key Line0001 = " takes 15 and leaves 65 per part, so 150
    // digits become 65, 65 and 20. A pair of quotes costs 2 more, leaving 63, so 100 digits become
    // 63 and 37.
    struct Case {
        const char* what;
        std::string line;     // as read
        std::string written;  // expected written form of the section's key lines
        std::string value;    // read back
    } cases[] = {
        {"exactly 80 characters stay on one line", "Key = " + digits.substr(0, 74),
         "Key = " + digits.substr(0, 74) + "\r\n", digits.substr(0, 74)},
        {"81 characters are split into parts of 80 - 12 - 3", "Key = " + digits.substr(0, 75),
         "Key Line0001 = " + digits.substr(0, 65) + "\r\nKey Line0002 = " + digits.substr(65, 10) + "\r\n",
         digits.substr(0, 75)},
        {"three parts", "Key = " + digits,
         "Key Line0001 = " + digits.substr(0, 65) + "\r\nKey Line0002 = " + digits.substr(65, 65) +
             "\r\nKey Line0003 = " + digits.substr(130) + "\r\n",
         digits},
        {"quoted parts carry 80 - 14 - 3", "Key = \"" + digits.substr(0, 100) + "\"",
         "Key Line0001 = \"" + digits.substr(0, 63) + "\"\r\nKey Line0002 = \"" + digits.substr(63, 37) + "\"\r\n",
         digits.substr(0, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "[S]\r\n" + c.line + "\r\n";
        IniDocument doc;
        ASSERT_TRUE(doc.Parse(text.data(), text.size()));
        const std::string written = doc.Write();
        EXPECT_EQ(written, "[S]\r\n" + c.written);
        // Measures each written line from its start to its CR LF.
        for (size_t at = 0, end; (end = written.find("\r\n", at)) != std::string::npos; at = end + 2)
            EXPECT_LE(end - at, IniDocument::kMaxLineLength);

        IniDocument back;
        ASSERT_TRUE(back.Parse(written.data(), written.size()));
        ASSERT_NE(back.FindEntry("S", "Key"), nullptr);
        EXPECT_EQ(back.FindEntry("S", "Key")->value, c.value);
        // A second write must give the same bytes. For the quoted case this also shows that the
        // joined key is quoted again: unquoted, its parts would be cut at 65 instead of 63.
        EXPECT_EQ(back.Write(), written);
    }
}

TEST(IniDocumentWrite, LongValuesNeverMergeWithKeysShapedLikeTheirParts)
{
    // Files another program wrote may hold keys that look like parts of a long key of their
    // section. Split, the long value would swallow them on the next load (a part replaced, or the
    // run extended); such a value stays whole on one line instead.
    const std::string v(100, 'v');  // needs two parts
    // "k Line0001 = " takes 13 of the 80 characters, so the first part holds 67 and the second the
    // remaining 33.
    const std::string split = "k Line0001 = " + v.substr(0, 67) + "\r\nk Line0002 = " + v.substr(67) + "\r\n";
    // With Line7 right after k, splitting would write Line0001, Line0002 and then Line7, which the
    // next load would join into one value. In the last case the parsed key is itself called k
    // Line0001. Written plainly, it would open a run of k, take in k Line0002 and replace q with
    // abcd, so it is written as a first part of its own, with the suffix twice. Line length is not
    // checked here, since a value kept whole exceeds the limit.
    struct Case {
        const char* what;
        std::string file;     // the section's lines as read
        std::string written;  // the section's lines as written
    } cases[] = {
        {"a part's name before the long key", "k Line0002 = other\r\nk = " + v + "\r\n",
         "k Line0002 = other\r\nk = " + v + "\r\n"},
        {"another number right after the parts", "k = " + v + "\r\nk Line7 = x\r\n",
         "k = " + v + "\r\nk Line7 = x\r\n"},
        {"the part form in another case and spacing", "K  line3 = x\r\nk = " + v + "\r\n",
         "K  line3 = x\r\nk = " + v + "\r\n"},
        {"part-shaped key of another base name", "j Line2 = x\r\nk = " + v + "\r\n", "j Line2 = x\r\n" + split},
        {"in another section", "k = " + v + "\r\n[T]\r\nk Line2 = x\r\n", split + "\r\n[T]\r\nk Line2 = x\r\n"},
        {"the part-shaped key is long itself", "k = " + v + "\r\nk Line2 = " + v + "\r\n",
         "k = " + v + "\r\nk Line2 Line0001 = " + v.substr(0, 61) + "\r\nk Line2 Line0002 = " + v.substr(61) + "\r\n"},
        {"a joined key named like a first part stays parts of its own",
         "k = q\r\nk Line0001 Line0001 = ab\r\nk Line0002 = cd\r\n",
         "k = q\r\nk Line0001 Line0001 = ab\r\nk Line0002 = cd\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "[S]\r\n" + c.file;
        IniDocument doc;
        ASSERT_TRUE(doc.Parse(text.data(), text.size()));
        const std::string written = doc.Write();
        EXPECT_EQ(written, "[S]\r\n" + c.written);
        IniDocument back;
        ASSERT_TRUE(back.Parse(written.data(), written.size()));
        EXPECT_EQ(Describe(back), Describe(doc));
    }

    // Keys of the form of further parts of a run go before it, where they cannot extend it.
    const std::string text = "[S]\r\nk Line0001 Line0001 = ab\r\nother = 1\r\nk Line0001 Line0002 = cd\r\n";
    IniDocument doc;
    ASSERT_TRUE(doc.Parse(text.data(), text.size()));
    // While parsing, the key between them kept the two parts from joining. Without it they would
    // be neighbours, and writing them in stored order would read back as one key with the value
    // abcd. Writing the second part first avoids this, at the price of a changed order.
    ASSERT_TRUE(doc.RemoveEntry("S", "other"));
    const std::string written = doc.Write();
    EXPECT_EQ(written, "[S]\r\nk Line0001 Line0002 = cd\r\nk Line0001 Line0001 = ab\r\n");
    IniDocument back;
    ASSERT_TRUE(back.Parse(written.data(), written.size()));
    EXPECT_EQ(Describe(back), "[S] k Line0001 Line0002=cd k Line0001=ab");
}

TEST(IniDocumentWrite, SplitValuesKeepBlanksAndQuotesAtPartEdges)
{
    // Parts that would start or end with a blank, or be wrapped in quotes, would change when read
    // back; such values are written as quoted parts instead.
    const std::string blanks = std::string(64, 'a') + "  " + std::string(40, 'b');
    // Unquoted parts hold 65 characters here. In the value above, the cut falls between the two
    // blanks, and trimming would drop both. In this one the last part would be exactly "z", whose
    // quotes would be taken as a wrapping pair and stripped.
    const std::string quotes = std::string(65, 'a') + "\"q\"" + std::string(62, 'c') + "\"z\"";
    // With " Line0001 = " after it, the name alone would need 82 characters, more than a line may
    // have.
    const std::string longName(70, 'N');  // no room for a part: written whole
    const std::string values[][2] = {
        {"Key", blanks}, {"Key", quotes}, {longName, std::string(30, 'v')}, {longName, "a " + std::string(40, 'v')}};
    for (const auto& kv : values) {
        SCOPED_TRACE(kv[1]);
        IniDocument doc;
        ASSERT_TRUE(doc.SetValue("S", kv[0], kv[1]));
        const std::string written = doc.Write();
        IniDocument back;
        ASSERT_TRUE(back.Parse(written.data(), written.size()));
        const IniDocument::Entry* e = back.FindEntry("S", kv[0]);
        ASSERT_NE(e, nullptr) << written;
        // Only the text is compared, not the quote mark, since a value set without quotes may have
        // been written with them.
        EXPECT_EQ(e->value, kv[1]) << written;
    }
}

TEST(IniDocumentChange, SetAndRemove)
{
    const std::string text = "[A]\r\nq = \"x\"\r\nk = 1\r\n[B]\r\nz = 2\r\n";
    IniDocument doc;
    ASSERT_TRUE(doc.Parse(text.data(), text.size()));
    EXPECT_TRUE(doc.SetValue("a", "Q", "True"));       // existing: in place, quote dropped
    EXPECT_TRUE(doc.SetValue("A", " new ", "False"));  // missing key: end of its section
    EXPECT_TRUE(doc.SetValue("C", "c", "True"));       // missing section: end of the document
    EXPECT_EQ(Describe(doc), "[A] q=True k=1 new=False | [B] z=2 | [C] c=True");

    // Removing k moves new from position 2 to 1, and setting k again puts it at the end, in
    // position 2. A lookup still using the old position of new would then answer "again".
    EXPECT_TRUE(doc.RemoveEntry("A", "K"));
    EXPECT_FALSE(doc.RemoveEntry("A", "K"));
    EXPECT_FALSE(doc.RemoveEntry("Nowhere", "z"));
    EXPECT_TRUE(doc.SetValue("A", "k", "again"));
    EXPECT_EQ(Describe(doc), "[A] q=True new=False k=again | [B] z=2 | [C] c=True");
    EXPECT_EQ(doc.FindEntry("A", "new")->value, "False");  // the index follows the removal
}

TEST(IniDocumentChange, NamesTheFileCannotHoldAreRefused)
{
    // Each of these would be read back as something else: an = would end the name early, a line
    // end or NUL would break the line, a leading [ or ; would make it a header or a comment even
    // after blanks, and a name such as PC line7 has the form of a part. A refusal must also leave
    // no empty section S behind.
    const std::string badKeys[] = {"",        "   ",  "a=b",         "a\rb",    "a\nb", std::string("a\0b", 3),
                                   "[velto]", "  ;x", "PC Line0001", "PC line7"};
    for (const std::string& key : badKeys) {
        SCOPED_TRACE(key);
        IniDocument doc;
        EXPECT_FALSE(doc.SetValue("S", key, "True"));
        EXPECT_TRUE(doc.Sections().empty());
    }
    // A ] would close the header early, and a line break would let the name bring in a header of
    // its own.
    const std::string badSections[] = {"", " ", "a]b", "a\r\n[velto]"};
    for (const std::string& section : badSections) {
        SCOPED_TRACE(section);
        IniDocument doc;
        EXPECT_FALSE(doc.SetValue(section, "k", "True"));
        EXPECT_TRUE(doc.Sections().empty());
    }
    IniDocument doc;
    // A line break in a value would turn its rest into a further key, here b.
    EXPECT_FALSE(doc.SetValue("S", "k", "a\r\nb = c"));
    EXPECT_TRUE(doc.SetValue("S", "a;b [c] Line", "True"));  // only the start and the form of a part matter
}

TEST(IniDocumentWrite, WhatIsWrittenReadsBackAsItWas)
{
    // Random documents of awkward values: blanks, quotes, "=", ";", brackets, empty, long.
    const char alphabet[] = "ab z09 \t\"=;[]";
    // The fixed seed makes every run produce the same documents, so a failure can be repeated. The
    // multiplication wraps at 32 bits by design of such a generator, and the low 8 bits are
    // dropped because they repeat after short periods.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 200; ++round) {
        IniDocument doc;
        const uint32_t sections = 1 + next(3);
        for (uint32_t s = 0; s < sections; ++s) {
            // Few names on purpose: sections and keys repeat, so later values also overwrite
            // earlier ones. A section that draws no keys is never created, because only SetValue
            // adds sections.
            const std::string section = "Section " + std::to_string(next(4));
            const uint32_t keys = next(8);
            for (uint32_t k = 0; k < keys; ++k) {
                std::string key = "k" + std::to_string(next(50));
                // Names of different length move the places where values are cut. The longest has
                // 19 characters, which leaves 49 for a part, and none has the form of a part, so
                // here every line can be held to the limit.
                if (next(2))
                    key += " x" + std::string(next(15), 'n');
                std::string value;
                // About a quarter of the values have 0 to 2 characters, to reach empty ones and
                // lone quotes; the others go up to 219 and often need splitting.
                const uint32_t length = next(4) == 0 ? next(3) : next(220);
                for (uint32_t i = 0; i < length; ++i)
                    value += alphabet[next(sizeof alphabet - 1)];
                ASSERT_TRUE(doc.SetValue(section, key, value));
            }
        }
        const std::string written = doc.Write();
        SCOPED_TRACE(written);
        IniDocument back;
        ASSERT_TRUE(back.Parse(written.data(), written.size()));
        ASSERT_EQ(back.Sections().size(), doc.Sections().size());
        // Sections and entries are compared by position, so a change of order fails as well as a
        // lost value.
        for (size_t s = 0; s < doc.Sections().size(); ++s) {
            const IniDocument::Section& a = doc.Sections()[s];
            const IniDocument::Section& b = back.Sections()[s];
            EXPECT_EQ(b.name, a.name);
            ASSERT_EQ(b.entries.size(), a.entries.size());
            for (size_t e = 0; e < a.entries.size(); ++e) {
                EXPECT_EQ(b.entries[e].name, a.entries[e].name);
                EXPECT_EQ(b.entries[e].value, a.entries[e].value);
            }
        }
        EXPECT_EQ(back.Write(), written);
        for (size_t at = 0, end; (end = written.find("\r\n", at)) != std::string::npos; at = end + 2)
            EXPECT_LE(end - at, IniDocument::kMaxLineLength);
        // The EXPECT checks do not end the test, so this stops at the first bad document instead
        // of reporting later rounds too.
        if (HasFailure())
            break;
    }
}
