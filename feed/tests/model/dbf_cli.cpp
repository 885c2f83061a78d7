// Command-line face of CDBFTable for the table model check: cells and values travel as hex.
//   dbf_cli dump <table>                      field count, then one line of hex cells per row
//   dbf_cli append <table> <hex>... [-- <hex>...]...
//   dbf_cli update <table> <field> <hex value> [<field> <code> <hex value>]...
//   dbf_cli delete <table> [<field> <code> <hex value>]...
// Exit code 0 when the operation answered true, 1 when false, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "feed/stores/dbf_table.h"

namespace {

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    }
    return out;
}

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

std::vector<DBFCondition> Conditions(int argc, char** argv, int from) {
    std::vector<DBFCondition> conditions;
    for (int i = from; i + 2 < argc; i += 3) {
        DBFCondition c;
        c.field = argv[i];
        c.code = uint8_t(std::atoi(argv[i + 1]));
        c.value = FromHex(argv[i + 2]);
        conditions.push_back(c);
    }
    return conditions;
}

}  // namespace

int Usage() {
    std::fputs("usage: dbf_cli dump <table>\n"
               "       dbf_cli append <table> <hex>... [-- <hex>...]...\n"
               "       dbf_cli update <table> <field> <hex value> [<field> <code> <hex value>]...\n"
               "       dbf_cli delete <table> [<field> <code> <hex value>]...\n",
               stderr);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const std::string command = argv[1];
    CDBFTable table;
    if (!table.Open(argv[2])) {
        std::puts("refused");
        return 1;
    }
    if (command == "dump") {
        DBFTableData data;
        const bool ok = table.ReadAll(data);
        std::printf("fields %zu\n", data.fields.size());
        for (size_t i = 0; !data.fields.empty() && i < data.cells.size(); ++i) {
            std::printf("%s%c", ToHex(data.cells[i]).c_str(), (i + 1) % data.fields.size() == 0 ? '\n' : ' ');
        }
        return ok ? 0 : 1;
    }
    if (command == "append") {
        std::vector<std::vector<std::string>> rows(1);
        for (int i = 3; i < argc; ++i) {
            if (std::string(argv[i]) == "--") {
                rows.emplace_back();
            } else {
                rows.back().push_back(FromHex(argv[i]));
            }
        }
        return table.AppendRecords(rows) ? 0 : 1;
    }
    if (command == "update" && argc >= 5) {
        return table.UpdateRecords(Conditions(argc, argv, 5), argv[3], FromHex(argv[4])) ? 0 : 1;
    }
    if (command == "delete") {
        return table.DeleteRecords(Conditions(argc, argv, 3)) ? 0 : 1;
    }
    return Usage();
}
