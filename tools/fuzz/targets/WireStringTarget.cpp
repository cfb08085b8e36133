// The width-tagged wire string: a string read and written again in its smallest form reads
// back as the same text.
#include "tools/fuzz/FuzzTarget.h"
#include "qv/veltoXT/compat/wire/WireReader.h"
#include "qv/veltoXT/compat/wire/WireString.h"

namespace {

std::vector<fuzz::Bytes> Seeds()
{
    std::vector<fuzz::Bytes> seeds;
    // Lengths run from 0 to 5000, and the euro sign adds a character that does not fit in one
    // byte.
    for (const std::wstring& text : {std::wstring(), std::wstring(L"abc"), std::wstring(40, L'x'),
                                     std::wstring(L"\u20ACuro"), std::wstring(5000, L'y')}) {
        fuzz::Bytes out;
        qv::veltoXT::compat::WriteWireString(out, text.data(), text.size());
        seeds.push_back(out);
    }
    return seeds;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    qv::veltoXT::compat::WireReader reader(data, size);
    const qv::veltoXT::compat::WireText text = qv::veltoXT::compat::ReadTaggedWireString(reader);
    fuzz::Expect(reader.Position() <= size, "the string ends inside the message");
    // Collects the text one character at a time through At, as the reference for the bulk copy and
    // the second reading.
    std::wstring chars;
    for (std::uint32_t i = 0; i < text.Length(); ++i)
        chars += text.At(i);
    // One place more than the text, for the NUL. The question marks make a missing terminator
    // visible, which a zeroed buffer would hide.
    std::wstring copied(text.Length() + 1, L'?');
    qv::veltoXT::compat::CopyWireText(text, &copied[0]);
    fuzz::Expect(copied.compare(0, text.Length(), chars) == 0 && copied[text.Length()] == 0, "the copy is the text");
    fuzz::Bytes again;
    // The new bytes are not compared with the input, which may hold the same text in a wider form.
    // Passing the size keeps NULs inside the text.
    qv::veltoXT::compat::WriteWireString(again, chars.data(), chars.size());
    qv::veltoXT::compat::WireReader back(again.data(), again.size());
    const qv::veltoXT::compat::WireText reread = qv::veltoXT::compat::ReadTaggedWireString(back);
    // AtEnd catches surplus bytes from the writer. Equal lengths are required before the loop
    // below uses the index on chars.
    fuzz::Expect(back.AtEnd() && reread.Length() == text.Length(), "the re-encoded string reads back whole");
    for (std::uint32_t i = 0; i < reread.Length(); ++i)
        fuzz::Expect(reread.At(i) == chars[i], "the re-encoded string reads back as the same text");
}

const fuzz::FuzzRegistration registration("wirestring", Seeds, Run);

}  // namespace
