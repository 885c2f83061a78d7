// XML documents: encodings on open and save, ill-formed files, XPath and node lists, the
// ".mx" fallback and scrambler, and saves that never lose the old file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <memory>

#include <random>

#include "base/qv_except.h"
#include "tests/support/install_tree.h"
#include "util/install_paths.h"
#include "util/bit_scrambler.h"
#include "util/sm_encode_xml_dom.h"

namespace {

// Checks the XML document classes by writing files into a temporary install tree, opening them,
// editing nodes and comparing the saved bytes. Text is handed out in GBK whatever the encoding of
// the file, and is saved as UTF-8 with a mark. CSMEncodeXMLDom is run beside CQVMLDom where both
// must keep the same rule, with its files scrambled on the way in and descrambled before they are
// compared. Open and Save report failure as 0, whereas several node calls throw on misuse. The
// last tests exercise the scrambler by itself.
const std::string kBom = "\xEF\xBB\xBF";
// "最新" in UTF-8 and (because sources compile to GBK) in GBK.
const std::string kUtf8Text = "\xE6\x9C\x80\xE6\x96\xB0";
const std::string kGbkText = "最新";

// Works on its own copy, since the scrambler changes the buffer in place and keeps its length;
// callers can go on using the plain text for comparison.
std::string Scrambled(std::string bytes) {
    QV_ScrambleBytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

TEST(QVMLDom, OpensEachEncodingAndHandsOutGbk) {
    qvtest::InstallTree root;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with BOM", kBom + "<a n=\"" + kUtf8Text + "\"/>"},
        {"GBK without BOM", "<a n=\"" + kGbkText + "\"/>"},
        {"declared UTF-8 without BOM",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a n=\"" + kUtf8Text + "\"/>"},
    };
    for (const Case& c : cases) {
        root.write(root.sys("t.xml"), c.bytes);
        CQVMLDom dom;
        ASSERT_EQ(dom.bOpen(root.sys("t.xml")), 1) << c.what;
        EXPECT_EQ(dom.cszGetNodeAttribute(dom.ptrSelectSingleNode("a"), "n"), kGbkText) << c.what;
    }
}

TEST(QVMLDom, BomWithInvalidUtf8IsReadAsGbkMarkIncluded) {
    qvtest::InstallTree root;
    // C0 80 is an overlong zero: the mark no longer counts and the file is GBK text.
    root.write(root.sys("t.xml"), kBom + "<a n=\"\xC0\x80\"/>");
    CSMEncodeXMLDom dom;
    EXPECT_EQ(dom.bOpen(root.sys("t.xml")), 0);  // the mark bytes are not XML
}

// Lengths 0, 1 and 2 cannot hold the three-byte mark, so a check for it must look at the size
// before the bytes.
TEST(QVMLDom, ShortFilesAreNeverUtf8WithMark) {
    qvtest::InstallTree root;
    for (std::string bytes : {std::string(), std::string("\xEF"), std::string("\xEF\xBB")}) {
        root.write(root.sys("t.xml"), bytes);
        CSMEncodeXMLDom dom;
        EXPECT_EQ(dom.bOpen(root.sys("t.xml")), 0) << bytes.size();
        // A failed open still leaves a document in place; bIsEmpty becomes true after vClose, as a
        // later test shows.
        EXPECT_FALSE(dom.bIsEmpty());
    }
}

TEST(QVMLDom, IllFormedAndMissingFiles) {
    qvtest::InstallTree root;
    root.write(root.sys("bad.xml"), "<a><b></a>");
    CQVMLDom dom;
    EXPECT_EQ(dom.bOpen(root.sys("bad.xml")), 0);
    EXPECT_FALSE(dom.GetLastError().empty());
    EXPECT_EQ(dom.bOpen(root.sys("none.xml")), 0);
    // The path is remembered although nothing was found there, so a caller can still tell which
    // file was asked for.
    EXPECT_EQ(dom.cszGetFilePath(), root.sys("none.xml"));
    EXPECT_EQ(dom.bOpen(""), 0);
    CQVMLDom empty;
    // An object that was never opened or created has no document to take an error from, so this
    // throws, while Save on the same object only answers 0.
    EXPECT_THROW(empty.GetLastError(), qvb::qv_except);
    EXPECT_EQ(empty.Save(), 0);
}

// A reference to NUL would cut its text on every later read and save, so the file is refused;
// other references, and the same characters where no reference is decoded, load.
TEST(QVMLDom, CharacterReferencesToNulAreRefused) {
    qvtest::InstallTree root;
    struct Case {
        const char* xml;
        bool loads;
    } cases[] = {
        {"<M>&#x0;ab</M>", false},
        {"<M>&#0;</M>", false},
        {"<M a=\"x&#00000;y\"/>", false},
        {"<M>&#X0;</M>", true},  // not a hex reference: pugixml leaves it as text
        {"<M>&#x100000000;</M>", false},  // wraps to 0 in 32 bits
        {"<M>&#4294967296;</M>", false},
        {"<M>&#x41;&#66;</M>", true},
        {"<M>&#;&#x;</M>", true},
        {"<M><![CDATA[&#0;]]><!-- &#0; --><?pi &#0;?>ab</M>", true},
    };
    for (const Case& c : cases) {
        root.write(root.sys("ref.xml"), c.xml);
        CQVMLDom dom;
        EXPECT_EQ(dom.bOpen(root.sys("ref.xml")), c.loads ? 1 : 0) << c.xml;
        // The error text is empty exactly when the load succeeded, so a refused reference must
        // also leave a message.
        EXPECT_EQ(dom.GetLastError().empty(), c.loads) << c.xml;
    }
    // Hex 41 is 65, 'A', and decimal 66 is 'B', so both forms of reference join the plain 'c' in
    // one text.
    root.write(root.sys("ref.xml"), "<M>&#x41;&#66;c</M>");
    CQVMLDom dom;
    ASSERT_EQ(dom.bOpen(root.sys("ref.xml")), 1);
    std::string text;
    ASSERT_TRUE(dom.bGetNodeValue(dom.ptrSelectSingleNode("/M"), text));
    EXPECT_EQ(text, "ABc");
}

TEST(QVMLDom, FileNamesResolveWithoutRegardToCase) {
    qvtest::InstallTree root;
    root.write(root.sys("MainMenu.xml"), "<m/>");
    CQVMLDom dom;
    EXPECT_EQ(dom.bOpen(root.root() + "/sys/mainmenu.XML"), 1);
}

TEST(QVMLDom, SaveRoundTripKeepsWhitespaceCommentsAndChinese) {
    qvtest::InstallTree root;
    CQVMLDom dom;
    // Creating writes nothing yet; it sets the path that the later Save without arguments uses.
    dom.bCreate(root.sys("out.xml"));
    ASSERT_EQ(dom.bCreateProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\""), 1);
    CQVMLNode top = dom.ptrCreateRootNode("Layout_v1");
    CQVMLNode child = dom.ptrCreateChildNode(top, "Scheme");
    dom.bSetNodeAttribute(child, "Name", kGbkText);
    dom.bSetNodeAttribute(child, "Rows", 3);
    dom.bSetNodeAttribute(child, "Ratio", 0.5);
    ASSERT_EQ(dom.Save(), 1);
    const std::string saved = root.read(root.sys("out.xml"));
    EXPECT_EQ(saved.substr(0, 3), kBom);
    EXPECT_NE(saved.find(kUtf8Text), std::string::npos);
    // A double is stored with six decimals, so 0.5 becomes 0.500000.
    EXPECT_NE(saved.find("Ratio=\"0.500000\""), std::string::npos);

    root.write(root.sys("ws.xml"), "<a>\n  <!-- note -->\n  <b/>\n</a>");
    CQVMLDom ws;
    ASSERT_EQ(ws.bOpen(root.sys("ws.xml")), 1);
    ASSERT_EQ(ws.bSaveAs(root.sys("ws2.xml")), 1);
    // Only the mark is added: the line breaks, indentation and comment come back byte for byte,
    // and no declaration is inserted.
    EXPECT_EQ(root.read(root.sys("ws2.xml")), kBom + "<a>\n  <!-- note -->\n  <b/>\n</a>");
}

// Caps the size of any file this process writes, so that a save fails part-way whatever the
// rights the test runs with.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Without this, a write past the limit would raise SIGXFSZ, whose default action ends the
        // process; ignored, the write fails with an error that Save can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        rlimit cap{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &cap);
    }
    // The limit is lifted before the signal handler returns, so no moment exists in which the cap
    // is active and the signal could end the process.
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST(QVMLDom, FailedSaveKeepsTheOldFile) {
    qvtest::InstallTree root;
    root.write(root.sys("keep.xml"), "<old/>");
    // Both forms start from the same file, so the second round also depends on the first having
    // left it untouched.
    for (bool scrambledForm : {false, true}) {
        std::unique_ptr<CQVMLDom> dom(scrambledForm ? new CSMEncodeXMLDom : new CQVMLDom);
        ASSERT_EQ(dom->bOpen(root.sys("keep.xml")), 1);
        // The 200-character value makes the output far longer than the 32 bytes allowed, so the
        // save has to fail part-way.
        dom->bSetNodeAttribute(dom->ptrSelectSingleNode("old"), "long", std::string(200, 'x'));
        int saved = 1;
        {
            // The inner block confines the cap to the save; the limit is process-wide and would
            // otherwise also hit whatever the checks write.
            FileSizeCap cap(32);
            saved = dom->Save();
        }
        EXPECT_EQ(saved, 0) << scrambledForm;
        EXPECT_EQ(root.read(root.sys("keep.xml")), "<old/>") << scrambledForm;
    }
}

TEST(QVMLDom, SaveRefusesNamesTheCodePageCannotHoldAndKeepsTheFile) {
    // U+0E2D (Thai) has no GBK form: in a name it would become '?' and the file would no longer
    // load, or load with other names. In text it may degrade.
    const std::string thai = "\xE0\xB8\xAD";
    struct Case {
        const char* what;
        std::string xml;
        bool saves;
        std::string written;  // after the mark, when saved
    } cases[] = {
        {"element name", "<R><" + thai + " x=\"1\"/></R>", false, ""},
        {"attribute name", "<R a" + thai + "=\"1\"/>", false, ""},
        {"instruction name", "<?p" + thai + " d?><R/>", false, ""},
        {"instruction data closing early", "<?p a" + thai + "><x/>?><R/>", false, ""},
        {"text and attribute value", "<R a=\"" + thai + "\">b" + thai + "<!--" + thai + "--></R>", true,
         "<R a=\"?\">b?<!--?--></R>"},
    };
    qvtest::InstallTree root;
    // In the fourth case the instruction data is 'a', the Thai letter, then "><x/>". With the
    // letter turned into '?', the data would contain "?>", ending the instruction early and
    // turning <x/> into a real element. That is why data is refused although other text may
    // degrade.
    for (const Case& c : cases) {
        for (bool scrambledForm : {false, true}) {
            // The scrambled form is opened by its full ".mx" name here, so the fallback from
            // ".xml" plays no part.
            const std::string name = scrambledForm ? root.sys("n.xml.mx") : root.sys("n.xml");
            const std::string original = kBom + c.xml;
            root.write(name, scrambledForm ? Scrambled(original) : original);
            std::unique_ptr<CQVMLDom> dom(scrambledForm ? new CSMEncodeXMLDom : new CQVMLDom);
            ASSERT_EQ(dom->bOpen(name), 1) << c.what;
            EXPECT_EQ(dom->Save(), c.saves ? 1 : 0) << c.what << " " << scrambledForm;
            std::string file = root.read(name);
            if (scrambledForm) {
                QV_DescrambleBytes(reinterpret_cast<unsigned char*>(file.data()), file.size());
            }
            // A refused save must leave the original bytes, with the Thai letter intact; an
            // accepted one holds '?' in its place, after the mark.
            EXPECT_EQ(file, c.saves ? kBom + c.written : original) << c.what << " " << scrambledForm;
            std::unique_ptr<CQVMLDom> again(scrambledForm ? new CSMEncodeXMLDom : new CQVMLDom);
            EXPECT_EQ(again->bOpen(name), 1) << c.what << ": the file must still load";
            std::filesystem::remove(name);
        }
    }
}

TEST(QVMLDom, XPathSelectionAndNodeLists) {
    qvtest::InstallTree root;
    root.write(
        root.sys("v.xml"),
        "<ViewInfo_v1>\n <View Name=\"a\" DllPath=\"QVBoard\"/>\n text\n <View Name=\"b\"/>\n <Other/>\n"
        "</ViewInfo_v1>");
    CQVMLDom dom;
    ASSERT_EQ(dom.bOpen(root.sys("v.xml")), 1);
    CQVMLNode top = dom.ptrSelectSingleNode("ViewInfo_v1");
    ASSERT_TRUE(top);
    // Both View elements are found at whatever depth they lie, since the expression starts with
    // "//".
    EXPECT_EQ(dom.lGetNodeListCount(dom.ptrSelectNodes("//View")), 2);
    EXPECT_EQ(dom.cszGetNodeAttribute(dom.ptrSelectSingleNode("//View[@Name='b']"), "Name"), "b");
    EXPECT_FALSE(dom.ptrSelectSingleNode("//Missing"));
    EXPECT_EQ(dom.cszGetNodeAttribute(dom.ptrGetNodeChild(top, "View"), "DllPath"), "QVBoard");
    EXPECT_FALSE(dom.ptrGetNodeChild(top, "Nope"));
    // A malformed expression throws, unlike a valid one without a match, which gives a null node.
    EXPECT_THROW(dom.ptrSelectSingleNode("//["), qvb::qv_except);

    CQVMLNodeList children = dom.ptrGetNodeChildren(top);
    // GetLength counts every child, the whitespace between elements included, while
    // lGetNodeListCount counts elements only: 7 against 3.
    EXPECT_EQ(children.GetLength(), 7);  // text, View, text, View, text, Other, text
    EXPECT_EQ(dom.lGetNodeListCount(children), 3);
    // The index runs over elements, so 1 is the second View. In the raw list, item 1 is the first
    // View, because item 0 is the whitespace before it; the two numberings must not be mixed.
    CQVMLNode second = dom.ptrGetNodeListItem(children, 1);
    EXPECT_EQ(dom.cszGetNodeAttribute(second, "Name"), "b");
    // Three elements have indexes 0 to 2, so 3 gives a null node rather than an error.
    EXPECT_FALSE(dom.ptrGetNodeListItem(children, 3));
    EXPECT_EQ(dom.cszGetName(dom.ptrGetNodeListItem(children, "Other")), "Other");
    EXPECT_EQ(children.GetItem(0).GetNodeType(), CQVMLNode::kText);
    EXPECT_EQ(children.GetItem(0).GetNodeName(), "#text");

    CQVMLNode first = dom.ptrGetNodeListItem(children, 0);
    EXPECT_EQ(dom.iGetAttributeCount(first), 2);
    EXPECT_EQ(dom.cszGetAttributeName(first, 1), "DllPath");
    EXPECT_EQ(dom.cszGetAttributeValue(first, 0), "a");
    // An attribute index past the end, like an unknown attribute name below, answers an empty
    // string, so the result alone does not tell a missing attribute from an empty one.
    EXPECT_EQ(dom.cszGetAttributeName(first, 2), "");
    EXPECT_EQ(dom.cszGetNodeAttribute(first, "nope"), "");
}

TEST(QVMLDom, NodeEditingRules) {
    qvtest::InstallTree root;
    root.write(root.sys("e.xml"), "<a>x<b/>y<c/>z<d/><e/></a>");
    CQVMLDom dom;
    ASSERT_EQ(dom.bOpen(root.sys("e.xml")), 1);
    CQVMLNode a = dom.ptrSelectSingleNode("a");
    std::string text = "unchanged";
    // While the node has child elements its value can be neither set nor read, and a refused read
    // leaves the caller's string as it was.
    EXPECT_EQ(dom.bSetNodeValue(a, "new"), 0);
    EXPECT_EQ(dom.bGetNodeValue(a, text), 0);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(dom.bNodeHasChildren(a), 1);
    // Only the child elements go. The texts around them stay, and d and e, with no text between
    // them, check that neighbours are both removed.
    EXPECT_EQ(dom.bRemoveNodeChildren(a), 1);
    EXPECT_EQ(dom.bNodeHasChildren(a), 0);
    EXPECT_EQ(dom.bGetNodeValue(a, text), 1);
    // The three remaining pieces x, y and z are read as one value.
    EXPECT_EQ(text, "xyz");
    EXPECT_EQ(dom.bSetNodeValue(a, kGbkText), 1);
    EXPECT_EQ(dom.bGetNodeValue(a, text), 1);
    EXPECT_EQ(text, kGbkText);

    CQVMLNode b = dom.ptrCreateChildNode(a, "b");
    EXPECT_EQ(dom.ptrGetNodeParentNode(b), a);
    dom.bSetNodeAttribute(b, "k", "v");
    EXPECT_EQ(dom.bNodeHasAttribute(b, "k"), 1);
    // Attribute names are compared with case, unlike file names.
    EXPECT_EQ(dom.bNodeHasAttribute(b, "K"), 0);
    dom.bRemoveNodeAttribute(b, "k");
    EXPECT_EQ(dom.iGetAttributeCount(b), 0);
    EXPECT_EQ(dom.bRemoveNode(b), 1);
    EXPECT_FALSE(dom.ptrGetNodeChild(a, "b"));
    // Creating under a null parent quietly yields a null node, but removing a null node throws, so
    // callers have to check before removing.
    EXPECT_FALSE(dom.ptrCreateChildNode(CQVMLNode(), "x"));
    EXPECT_THROW(dom.bRemoveNode(CQVMLNode()), qvb::qv_except);
    // The document already has its root element a, and a second one is refused by an exception.
    EXPECT_THROW(dom.ptrCreateRootNode("second"), qvb::qv_except);
}

TEST(QVMLDom, NodesKeepTheirDocumentAliveAndCopiesShareIt) {
    CQVMLNode kept;
    {
        CQVMLDom dom;
        dom.bCreate("");
        CQVMLNode top = dom.ptrCreateRootNode("r");
        dom.bSetNodeAttribute(top, "k", "v");
        // The copy refers to the same document, so it sees the attribute set before and needs no
        // file.
        CQVMLDom copy(dom);
        EXPECT_EQ(copy.cszGetNodeAttribute(copy.ptrSelectSingleNode("r"), "k"), "v");
        kept = top;
        // Closing lets go of this object's share only; the copy can still save afterwards.
        dom.vClose();
        EXPECT_TRUE(dom.bIsEmpty());
        EXPECT_EQ(dom.Save(), 0);
        EXPECT_EQ(copy.Save(), 1);  // no path: nothing written
    }
    // Both document objects are gone by now, and the node alone keeps the tree it points into
    // alive.
    EXPECT_EQ(kept.GetNodeName(), "r");
}

TEST(QVMLDom, ConvertsUtf16ToGbk) {
    EXPECT_EQ(CQVMLDom::ConvertBSTR2String(u"最新"), kGbkText);
}

// Elements nested n deep, the innermost holding a text (one level more).
std::string Nested(int elements) {
    std::string xml;
    // Each element takes seven characters, three for "<n>" and four for "</n>"; reserving them
    // avoids repeated growth for the 200,000-element chain.
    xml.reserve(static_cast<size_t>(elements) * 7);
    for (int i = 0; i < elements; ++i)
        xml += "<n>";
    xml += "x";
    for (int i = 0; i < elements; ++i)
        xml += "</n>";
    return xml;
}

// Siblings side by side, each holding one element: wide, and three levels deep inside a scheme.
std::string Wide(int siblings) {
    std::string xml;
    for (int i = 0; i < siblings; ++i)
        xml += "<w><c/></w>";
    return xml;
}

// pugixml frees a removed subtree recursively: a file nested without bound would overflow the
// stack of the first edit that removes its nodes, so nesting past the bound is refused on
// reading, in the plain and the scrambled form alike; up to it the document loads and edits,
// however many elements with children it holds side by side.
TEST(QVMLDom, NestingPastTheBoundIsRefusedOnReading) {
    qvtest::InstallTree root;
    // Inside the scheme: the root and the scheme are two levels, a chain's text one more.
    const int chain = kQVMLMaxNesting - 3;
    // With N as the bound, Nested(chain) holds N - 3 elements; root, scheme and text bring it to N
    // levels, which load, and one more element is refused. The wide cases show that depth is
    // counted, not the number of elements, and that leaving a sibling gives its levels back.
    struct Case {
        const char* what;
        std::string scheme;
        bool loads;
    } cases[] = {
        {"a chain one short of the bound", Nested(chain), true},
        {"a chain at the bound", Nested(chain + 1), false},
        {"a chain far past the bound", Nested(200000), false},
        {"1,100 siblings each with a child", Wide(1100), true},
        {"the siblings, then a chain one short of the bound", Wide(1100) + Nested(chain), true},
        {"the siblings, then a chain at the bound", Wide(1100) + Nested(chain + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml = "<ViewSplitterScheme_V1><Scheme Name=\"S\">" + c.scheme + "</Scheme></ViewSplitterScheme_V1>";
        root.write(root.sys("deep.xml"), xml);
        // Written under the ".mx" name but opened below as deep2.xml, so the scrambled copy is
        // reached through the fallback.
        root.write(root.sys("deep2.xml.mx"), Scrambled(xml));
        CQVMLDom dom;
        CSMEncodeXMLDom scrambled;
        EXPECT_EQ(dom.bOpen(root.sys("deep.xml")), c.loads ? 1 : 0);
        EXPECT_EQ(scrambled.bOpen(root.sys("deep2.xml")), c.loads ? 1 : 0);
        if (!c.loads) {
            EXPECT_FALSE(dom.GetLastError().empty());
            EXPECT_FALSE(dom.ptrSelectSingleNode("/ViewSplitterScheme_V1")) << "nothing of it is kept";
            continue;
        }
        CQVMLNode scheme = dom.ptrSelectSingleNode("/ViewSplitterScheme_V1/Scheme");
        ASSERT_TRUE(scheme);
        // This is the recursive freeing that the bound protects: at the largest accepted depth,
        // the children and then the scheme itself must come out without exhausting the stack.
        EXPECT_EQ(dom.bRemoveNodeChildren(scheme), 1);
        EXPECT_EQ(dom.bRemoveNode(scheme), 1);
    }
}

TEST(SMEncodeXMLDom, FallsBackToTheScrambledFileAndSavesItBack) {
    qvtest::InstallTree root;
    const std::string plain = kBom + "<MainMenu_v1 t=\"" + kUtf8Text + "\"/>";
    root.write(root.sys("MainMenu.xml.mx"), Scrambled(plain));
    CSMEncodeXMLDom dom;
    ASSERT_EQ(dom.bOpen(root.sys("MainMenu.xml")), 1);
    // The path switches to the file that was really read, which is how the later Save goes back to
    // the scrambled form.
    EXPECT_EQ(dom.cszGetFilePath(), root.sys("MainMenu.xml.mx"));
    EXPECT_EQ(dom.cszGetNodeAttribute(dom.ptrSelectSingleNode("MainMenu_v1"), "t"), kGbkText);
    dom.bSetNodeAttribute(dom.ptrSelectSingleNode("MainMenu_v1"), "n", 1);
    ASSERT_EQ(dom.Save(), 1);
    std::string written = root.read(root.sys("MainMenu.xml.mx"));
    QV_DescrambleBytes(reinterpret_cast<unsigned char*>(written.data()), written.size());
    EXPECT_EQ(written, kBom + "<MainMenu_v1 t=\"" + kUtf8Text + "\" n=\"1\"/>");
    // The plain file must not appear, since it would win over the scrambled one at the next open.
    EXPECT_FALSE(std::filesystem::exists(root.sys("MainMenu.xml")));
}

TEST(SMEncodeXMLDom, PlainFileWinsAndOtherExtensionsDoNotFallBack) {
    qvtest::InstallTree root;
    root.write(root.sys("ToolBar.xml"), "<plain/>");
    root.write(root.sys("ToolBar.xml.mx"), Scrambled("<scrambled/>"));
    CSMEncodeXMLDom dom;
    ASSERT_EQ(dom.bOpen(root.sys("ToolBar.xml")), 1);
    EXPECT_TRUE(dom.ptrSelectSingleNode("plain"));

    root.write(root.sys("x.cfg.mx"), Scrambled("<x/>"));
    CSMEncodeXMLDom other;
    // The fallback depends on the extension: x.cfg.mx exists, yet the open fails and the path
    // stays as given.
    EXPECT_EQ(other.bOpen(root.sys("x.cfg")), 0);
    EXPECT_EQ(other.cszGetFilePath(), root.sys("x.cfg"));
}

TEST(SMEncodeXMLDom, NeitherFileRemembersTheMxPathForANewSave) {
    qvtest::InstallTree root;
    CSMEncodeXMLDom dom;
    // The extension is matched without regard to case, so "New.XML" qualifies for the fallback
    // too.
    EXPECT_EQ(dom.bOpen(root.sys("New.XML")), 0);
    EXPECT_EQ(dom.cszGetFilePath(), root.sys("New.XML.mx"));
    // The failed open left an empty document, ready to take a root, so a caller can build a new
    // file without calling bCreate.
    dom.ptrCreateRootNode("n");
    ASSERT_EQ(dom.Save(), 1);
    CSMEncodeXMLDom back;
    ASSERT_EQ(back.bOpen(root.sys("New.XML")), 1);
    EXPECT_TRUE(back.ptrSelectSingleNode("n"));
}

TEST(BitScrambler, RoundTripsAndLeavesZerosAlone) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string bytes(4096, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(rng());
    }
    std::string copy = bytes;
    QV_ScrambleBytes(reinterpret_cast<unsigned char*>(copy.data()), copy.size());
    EXPECT_NE(copy, bytes);
    QV_DescrambleBytes(reinterpret_cast<unsigned char*>(copy.data()), copy.size());
    EXPECT_EQ(copy, bytes);

    std::string zeros(64, '\0');
    QV_ScrambleBytes(reinterpret_cast<unsigned char*>(zeros.data()), zeros.size());
    EXPECT_EQ(zeros, std::string(64, '\0'));
}

TEST(BitScrambler, ADamagedBitDisturbsOnlyTheNext32) {
    std::string plain(64, 'q');
    std::string s = Scrambled(plain);
    // Flipping one bit of byte 10 can spoil that byte and the 32 bits after the flipped one, which
    // reach no further than byte 14. Bytes 0 to 9 were decoded before it, and from byte 15 on the
    // text is right again.
    s[10] = static_cast<char>(s[10] ^ 0x01);
    QV_DescrambleBytes(reinterpret_cast<unsigned char*>(s.data()), s.size());
    EXPECT_EQ(s.substr(0, 10), plain.substr(0, 10));
    EXPECT_EQ(s.substr(15), plain.substr(15));
}

}  // namespace
