// CSMEncodeXMLDom: the file's bytes are descrambled in memory before the encoding check.
#include "util/sm_encode_xml_dom.h"

#include "platform/sys/path.h"
#include "util/bit_scrambler.h"

// Loads a document from a plain or scrambled file and saves it in the form it came from. The
// extension of m_path alone picks the form, so both methods test it between disk bytes and XML
// text.
int CSMEncodeXMLDom::bOpen(const std::string& path) {
    bCreate(path);
    if (path.empty()) {
        return 0;
    }
    std::string bytes;
    if (!QVML_ReadFile(path, bytes)) {
        if (!QVML_ExtensionIs(path, "xml")) {
            return 0;
        }
        // A missing "menu.xml" gives "menu.xml.mx", which the extension test below then sees.
        m_path = path + ".mx";
        if (!QVML_ReadFile(m_path, bytes)) {
            return 0;
        }
    }
    if (QVML_ExtensionIs(m_path, "mx")) {
        QV_DescrambleBytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    }
    return ParseUtf8(QVML_DecodeBytes(bytes, false));
}

int CSMEncodeXMLDom::Save() {
    if (!m_doc || m_path.empty()) {
        return 0;
    }
    std::string bytes;
    if (!SerializeForDisk(bytes)) {
        return 0;
    }
    if (QVML_ExtensionIs(m_path, "mx")) {
        // Only the serialized copy is scrambled; the document in memory stays readable.
        QV_ScrambleBytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    }
    return qvp::ReplaceFileAtomic(qvp::ResolvePath(m_path), bytes) ? 1 : 0;
}
