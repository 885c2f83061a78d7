// The block text file reader and writer.
#include "forms/internal/block_text_file.h"

#include <cstdio>
#include <memory>

#include "forms/internal/forms_module.h"
#include "platform/sys/path.h"

namespace {

// Turns text entries, each a service number, a dash and an id, into CSymbolInfo values and back.
// ReadBlockTextFile passes a path through ReadBoundedFile, which holds the size limit, to
// ParseBlockText, which cuts lines and counts those with text it could not use. WriteBlockTextFile
// goes the other way through FormatBlockText, one entry a line. File failures are logged and
// returned as false.
constexpr size_t kMaxIdBytes = 9;

bool IsSbsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsSbsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The entry at the start of text (blanks before it skipped), with what follows it left in text;
// false when text holds something that is not an entry there.
bool ParseSbsEntry(std::string_view& text, CSymbolInfo& out) {
    size_t i = 0;
    while (i < text.size() && IsSbsBlank(text[i]))
        ++i;
    if (i == text.size())
        return false;
    unsigned service = 0;
    const size_t digits = i;
    while (i < text.size() && IsSbsDigit(text[i])) {
        service = service * 10 + static_cast<unsigned>(text[i] - '0');
        // Checked at each digit, so the number never passes 2559 (255 * 10 + 9) and cannot
        // overflow on a long digit run: 256- fails here, 255- goes on.
        if (service > 255)
            return false;
        ++i;
    }
    // Without a digit, at the end of text or with another byte than the dash there is no entry;
    // text is left untouched, its leading blanks included.
    if (i == digits || i == text.size() || text[i] != '-')
        return false;
    const size_t id = ++i;
    while (i < text.size() && !IsSbsBlank(text[i])) {
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)
            return false;  // control bytes never belong to an id
        ++i;
    }
    // 1-600000 gives service 1 and a six-byte id; an empty id or one of ten bytes is refused, not
    // cut.
    if (i == id || i - id > kMaxIdBytes)
        return false;
    out = CSymbolInfo(static_cast<uint8_t>(service), std::string(text.substr(id, i - id)));
    text.remove_prefix(i);
    return true;
}

bool AllSbsBlank(std::string_view line) {
    for (char c : line)
        if (!IsSbsBlank(c))
            return false;
    return true;
}

}  // namespace

BlockTextReadResult ParseBlockText(std::string_view bytes) {
    BlockTextReadResult result;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // Entries are read up to the line's end; from text that is none, the rest of the line is
        // skipped.
        CSymbolInfo symbol;
        while (ParseSbsEntry(line, symbol))
            result.symbols.push_back(std::move(symbol));
        // A line such as "1-600000 x" keeps its first entry and still counts once as skipped; the
        // carriage return of a CRLF line is a blank and does not count.
        if (!AllSbsBlank(line))
            ++result.skipped;
    }
    return result;
}

std::string FormatBlockText(const std::vector<CSymbolInfo>& symbols) {
    std::string text;
    char line[64];
    for (const CSymbolInfo& s : symbols) {
        const int n = std::snprintf(line, sizeof line, "%d-", s.service_id);
        text.append(line, static_cast<size_t>(n));
        text += s.symbol_id;
        text += "\r\n";
    }
    return text;
}

bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string& out) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(qvp::OpenFile(path, "rb"), &std::fclose);
    if (!file) {
        QVFormsLog().Warn("%s: cannot be opened\n", path.c_str());
        return false;
    }
    // One byte beyond the limit is asked for: a file of exactly maxBytes is accepted, and a longer
    // one shows itself by filling the extra byte, without being read whole.
    std::string bytes(maxBytes + 1, '\0');
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) {
        QVFormsLog().Warn("%s: cannot be read\n", path.c_str());
        return false;
    }
    if (got > maxBytes) {
        QVFormsLog().Warn("%s: over %zu bytes, left unread\n", path.c_str(), maxBytes);
        return false;
    }
    bytes.resize(got);
    out = std::move(bytes);
    return true;
}

bool ReadBlockTextFile(const std::string& path, BlockTextReadResult& out) {
    std::string bytes;
    if (!ReadBoundedFile(path, kBlockTextFileMaxBytes, bytes))
        return false;
    out = ParseBlockText(bytes);
    if (out.skipped > 0)
        QVFormsLog().Warn("%s: %d lines skipped\n", path.c_str(), out.skipped);
    return true;
}

bool WriteBlockTextFile(const std::string& path, const std::vector<CSymbolInfo>& symbols) {
    if (qvp::ReplaceFileAtomic(path, FormatBlockText(symbols)))
        return true;
    QVFormsLog().Warn("%s: cannot be written\n", path.c_str());
    return false;
}
