// The grid's text files: one line per row, texts joined by a separator. A text holding the
// separator, a double quote or a line break is quoted (inner quotes doubled), so a saved grid
// loads back cell for cell. Texts are GBK: a double-byte character is never split, so a trail
// byte equal to the separator stays inside its character.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "platform/controls/dialog.h"
#include "platform/sys/path.h"

namespace {

// The length of the GBK character at `at`: 2 for a lead byte followed by a trail byte. Quotes,
// tabs, commas and line breaks are never trail bytes.
size_t GridFileCharLength(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x81 || lead > 0xFE || at + 1 >= text.size())
        return 1;
    const auto trail = static_cast<unsigned char>(text[at + 1]);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

bool GridFileNeedsQuotes(const std::string& text, char separator) {
    for (size_t at = 0; at < text.size(); at += GridFileCharLength(text, at)) {
        const char c = text[at];
        if (GridFileCharLength(text, at) != 1)
            continue;
        if (c == separator || c == '"' || c == '\r' || c == '\n')
            return true;
        // A stray lead byte at the end would pair with the separator that follows it.
        if (at + 1 == text.size() && static_cast<unsigned char>(c) >= 0x81)
            return true;
    }
    return false;
}

void GridFileAppendField(std::string& out, const std::string& text, char separator) {
    if (!GridFileNeedsQuotes(text, separator)) {
        out += text;
        return;
    }
    out += '"';
    for (size_t at = 0; at < text.size(); at += GridFileCharLength(text, at)) {
        if (GridFileCharLength(text, at) == 1 && text[at] == '"')
            out += '"';
        out.append(text, at, GridFileCharLength(text, at));
    }
    out += '"';
}

}  // namespace

std::string CGridCtrl::FormatGridText(char separator) const {
    std::string out;
    for (int row = 0; row < m_nRows; ++row) {
        for (int col = 0; col < m_nCols; ++col) {
            if (col > 0)
                out += separator;
            GridFileAppendField(out, GetItemText(row, col), separator);
        }
        out += "\r\n";
    }
    return out;
}

std::vector<std::vector<std::string>> CGridCtrl::ParseGridText(const std::string& bytes, char separator) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false, at_field_start = true, in_line = false;
    auto end_field = [&] {
        fields.push_back(std::move(field));
        field.clear();
        at_field_start = true;
    };
    auto end_line = [&] {
        if (!field.empty() && field.back() == '\r' && !quoted)
            field.pop_back();
        end_field();
        rows.push_back(std::move(fields));
        fields.clear();
        in_line = false;
    };
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = GridFileCharLength(bytes, at);
        const char c = bytes[at];
        in_line = true;
        if (length == 2) {
            field.append(bytes, at, 2);
            at_field_start = false;
        } else if (quoted) {
            if (c == '"' && at + 1 < bytes.size() && bytes[at + 1] == '"') {
                field += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && at_field_start) {
            quoted = true;
            at_field_start = false;
        } else if (c == separator) {
            end_field();
        } else if (c == '\n') {
            end_line();
        } else {
            field += c;
            at_field_start = false;
        }
        at += length;
    }
    // A last line without its line break (a cut file) still counts; an open quote ends with the
    // file.
    if (in_line) {
        quoted = false;
        end_line();
    }
    return rows;
}

BOOL CGridCtrl::Save(const char* path, char separator) {
    if (!path)
        return FALSE;
    // Written whole to a fresh file and renamed over the old one, so a failed save leaves the
    // previous list intact.
    if (!qvp::ReplaceFileAtomic(qvp::ResolvePath(path), FormatGridText(separator))) {
        AfxMessageBox("Unable to save grid list", MB_OK);
        return FALSE;
    }
    return TRUE;
}

BOOL CGridCtrl::Load(const char* path, char separator) {
    if (m_bVirtualMode || !path)
        return FALSE;
    std::ifstream in(qvp::ResolvePath(path), std::ios::binary);
    if (!in) {
        AfxMessageBox((std::string("Unable to open ") + path).c_str(), MB_OK);
        return FALSE;
    }
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        in.setstate(std::ios::badbit);
    }
    // The grid is replaced only once the whole file was read: a read error leaves it as it was.
    if (in.bad()) {
        AfxMessageBox("Unable to load grid data", MB_OK);
        return FALSE;
    }
    return LoadGridText(bytes, separator);
}

BOOL CGridCtrl::LoadGridText(const std::string& bytes, char separator) {
    if (m_bVirtualMode)
        return FALSE;
    const std::vector<std::vector<std::string>> rows = ParseGridText(bytes, separator);
    DeleteAllItems();
    if (rows.empty())
        return TRUE;
    InsertColumnBatch(rows[0]);
    InsertRowBatchBegin();
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string>& fields = rows[i];
        const int row = InsertRowBatchForOne(fields[0].c_str(), -1);
        if (row < 0)
            break;
        for (size_t col = 1; col < fields.size() && static_cast<int>(col) < m_nCols; ++col)
            SetItemText(row, static_cast<int>(col), fields[col].c_str());
    }
    InsertRowBatchEnd();
    AutoSizeColumns(GetAutoSizeStyle());
    return TRUE;
}
