// Fuzz target for the XML documents: the input is a file's bytes, plain or (first byte odd) in
// the scrambled form. A document that loads and saves must load back from the saved bytes with
// the same nodes, names and values, values passed through GBK as the save does.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sys/codepage.h"
#include "util/bit_scrambler.h"
#include "util/qvml_dom.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Opens and saves in memory, the steps bOpen and Save take around the file itself.
class MemoryDom : public CQVMLDom {
public:
    bool Load(std::string_view bytes, bool scrambled) {
        bCreate("");
        std::string copy(bytes);
        if (scrambled) {
            QV_DescrambleBytes(reinterpret_cast<unsigned char*>(copy.data()), copy.size());
        }
        return ParseUtf8(QVML_DecodeBytes(copy, !scrambled)) == 1;
    }
    bool Serialize(std::string& bytes) { return SerializeForDisk(bytes); }
    const pugi::xml_document& Tree() const { return Doc(); }
};

std::string Degraded(const char* utf8) {
    return qvp::GbkToUtf8(qvp::Utf8ToGbk(utf8));
}

std::string LineEndsAsRead(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            i += i + 1 < text.size() && text[i + 1] == '\n' ? 1 : 0;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The reloaded tree against the first: same kinds and names, values as the save degrades them.
void check_same(pugi::xml_node a, pugi::xml_node b) {
    const pugi::xml_node top = a;
    for (;;) {
        check(a.type() == b.type());
        check(std::string_view(a.name()) == b.name());
        // A comment holding "--" (loaded leniently) is written with "- -": not compared. Text
        // is written with its CRs as they are, and a load reads line ends as LF.
        if (a.type() == pugi::node_pcdata || a.type() == pugi::node_cdata) {
            check(LineEndsAsRead(Degraded(a.value())) == b.value());
        } else {
            check(a.type() == pugi::node_comment || Degraded(a.value()) == b.value());
        }
        pugi::xml_attribute x = a.first_attribute();
        pugi::xml_attribute y = b.first_attribute();
        for (; x && y; x = x.next_attribute(), y = y.next_attribute()) {
            check(std::string_view(x.name()) == y.name());
            check(Degraded(x.value()) == y.value());
        }
        check(!x && !y);
        if (a.first_child() || b.first_child()) {
            check(a.first_child() && b.first_child());
            a = a.first_child();
            b = b.first_child();
            continue;
        }
        for (;;) {
            if (a == top) {
                return;
            }
            if (a.next_sibling() || b.next_sibling()) {
                check(a.next_sibling() && b.next_sibling());
                a = a.next_sibling();
                b = b.next_sibling();
                break;
            }
            a = a.parent();
            b = b.parent();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (64u << 10)) {
        return 0;
    }
    const bool scrambled = (data[0] & 1) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    MemoryDom first;
    if (!first.Load(bytes, scrambled)) {
        return 0;
    }
    std::string saved;
    if (!first.Serialize(saved)) {
        return 0;  // refused: a name the code page cannot hold
    }
    if (scrambled) {
        QV_ScrambleBytes(reinterpret_cast<unsigned char*>(saved.data()), saved.size());
    }
    MemoryDom second;
    check(second.Load(saved, scrambled));
    check_same(first.Tree(), second.Tree());
    // The reloaded document saves again: its names came through the code page already.
    std::string again;
    check(second.Serialize(again));
    return 0;
}
