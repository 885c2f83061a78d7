// Build tool: turns the readable market tables kept in dist/ into the files of an install
// tree's Sys folder. Sources are UTF-8; the written texts are GBK.
//   sys_tables sec  TABLE OUT   rows "id name digits"          -> 23-byte section records
//   sys_tables sym  TABLE OUT   rows "id name section kind"    -> 18-byte symbol records
//   sys_tables text SOURCE OUT  a text file converted to GBK (configuration with Chinese names)
// Blank lines and lines starting with '#' are skipped. Any bad row stops the build.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "sys_tables: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

bool read_all(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void write_all(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) {
        fail(path, "cannot write");
    }
}

// UTF-8 to GBK; a text that does not convert stops the build rather than reaching a user as '?'.
std::string to_gbk(const std::string& where, const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        fail(where, "no UTF-8 to GBK conversion");
    }
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in_ptr = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* out_ptr = out.data();
    size_t out_left = out.size();
    const size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1) || in_left != 0) {
        fail(where, "text is not UTF-8 that GBK can hold");
    }
    out.resize(out.size() - out_left);
    return out;
}

// A whole decimal number in [0, max].
unsigned number(const std::string& where, const std::string& text, unsigned max) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value > max) {
        fail(where, "'" + text + "' is not a number up to " + std::to_string(max));
    }
    return static_cast<unsigned>(value);
}

// Copies text into a zero-filled field that must keep a terminating zero.
void put_text(const std::string& where, char* field, size_t size, const std::string& text) {
    if (text.size() >= size) {
        fail(where, "'" + text + "' needs more than " + std::to_string(size - 1) + " bytes");
    }
    std::memcpy(field, text.data(), text.size());
}

// The table's rows, each split at blanks, with its file and line number for messages.
struct Row {
    std::string where;
    std::vector<std::string> cells;
};

std::vector<Row> read_rows(const std::string& path) {
    std::string text;
    if (!read_all(path, text)) {
        fail(path, "cannot read");
    }
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream cells(line);
        Row row{path + ":" + std::to_string(n), {}};
        for (std::string cell; cells >> cell;) {
            row.cells.push_back(cell);
        }
        if (!row.cells.empty() && row.cells[0][0] != '#') {
            rows.push_back(row);
        }
    }
    return rows;
}

std::string sections(const std::vector<Row>& rows) {
    std::string bytes;
    for (const Row& row : rows) {
        if (row.cells.size() != 3) {
            fail(row.where, "a section row is: id name digits");
        }
        char rec[23] = {};
        rec[0] = static_cast<char>(number(row.where, row.cells[0], 255));
        put_text(row.where, rec + 1, 21, to_gbk(row.where, row.cells[1]));
        rec[22] = static_cast<char>(number(row.where, row.cells[2], 4));
        bytes.append(rec, sizeof rec);
    }
    return bytes;
}

std::string symbols(const std::vector<Row>& rows) {
    std::string bytes;
    for (const Row& row : rows) {
        if (row.cells.size() != 4) {
            fail(row.where, "a symbol row is: id name section kind");
        }
        char rec[18] = {};
        put_text(row.where, rec, 7, row.cells[0]);
        put_text(row.where, rec + 7, 9, to_gbk(row.where, row.cells[1]));
        rec[16] = static_cast<char>(number(row.where, row.cells[2], 255));
        rec[17] = static_cast<char>(number(row.where, row.cells[3], 255));
        bytes.append(rec, sizeof rec);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sys_tables sec|sym|text SOURCE OUT\n");
        return 2;
    }
    const std::string kind = argv[1];
    const std::string source = argv[2];
    const std::string out = argv[3];
    if (kind == "sec") {
        write_all(out, sections(read_rows(source)));
    } else if (kind == "sym") {
        write_all(out, symbols(read_rows(source)));
    } else if (kind == "text") {
        std::string text;
        if (!read_all(source, text)) {
            fail(source, "cannot read");
        }
        write_all(out, to_gbk(source, text));
    } else {
        fail(kind, "unknown kind");
    }
    return 0;
}
