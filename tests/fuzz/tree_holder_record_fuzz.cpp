// Fuzz target for the reader of the record that holds an install tree whose journals cannot be
// locked: whatever the input, a record read holds a host name of 1 to 255 bytes with no blank,
// control byte or DEL, a machine id of 1 to 64 of [0-9a-f] or "-", a boot id of 1 to 64 of
// [0-9a-f-] and a process id above 0, and written out again it is the input byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/internal/put_in_place_journal.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qvterm::HolderRecord record;
    if (!qvterm::ReadHolderRecord(text, record)) {
        return 0;
    }
    check(!record.host.empty() && record.host.size() <= 255);
    for (const char c : record.host) {
        check(static_cast<unsigned char>(c) > 0x20 && c != 0x7f);
    }
    check(record.machine == "-" || (!record.machine.empty() && record.machine.size() <= 64 &&
                                    record.machine.find_first_not_of("0123456789abcdef") == std::string::npos));
    check(!record.boot.empty() && record.boot.size() <= 64 &&
          record.boot.find_first_not_of("0123456789abcdef-") == std::string::npos);
    check(record.pid > 0);
    check(qvterm::HolderRecordText(record) == text);
    return 0;
}
