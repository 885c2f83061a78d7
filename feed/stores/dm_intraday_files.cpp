// The stores' shared file handling, request time-out and request send.
#include "feed/stores/dm_intraday_files.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <algorithm>
#include <exception>

#include "base/folders.h"
#include "base/le_bytes.h"
#include "base/qv_except.h"
#include "base/record_copy.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_store_host.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"

namespace {

// Atomic so that the hook can be set on one thread while a store replaces a file on another; null
// means the real std::rename.
std::atomic<DMRenameFunction> g_intradayRename{nullptr};

// The header rules of a record-set file, checked on the bytes alone without any sharing lock:
// true only when the file could be read and disagrees with itself.
bool intraday_file_proven_corrupt(const std::string& path) {
    FILE* fp = std::fopen(qvp::OsName(path).c_str(), "rb");
    // A file that cannot even be read proves nothing, so the answer is false and DMOpenStoreFile
    // reports it as refused.
    if (fp == nullptr) {
        return false;
    }
    struct stat st {};
    const uint64_t length = ::fstat(::fileno(fp), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    uint8_t fixed[qvb::recordset::kFixedHeader];
    // Stays true until the last check has passed, so a file too short for the fixed header or for
    // its field table counts as corrupt.
    bool corrupt = true;
    if (std::fread(fixed, 1, sizeof fixed, fp) == sizeof fixed) {
        const uint32_t h = qvb::le_get16(fixed);
        const uint32_t count = qvb::le_get32(fixed + 6);
        const uint32_t r = qvb::le_get16(fixed + 10);
        const uint32_t n = qvb::le_get16(fixed + 12);
        // h is the header length and must leave room for n table entries of 6 bytes each; r is the
        // record length and may not be 0.
        if (h >= sizeof fixed + 6 * n && r != 0 && length >= h) {
            std::vector<uint8_t> table(6 * n);
            if (std::fread(table.data(), 1, table.size(), fp) == table.size()) {
                uint32_t sum = 0;
                bool inside = true;
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t offset = qvb::le_get16(table.data() + 6 * i + 2);
                    const uint32_t len = table[6 * i + 4];
                    inside = inside && offset + len <= r;
                    sum += len;
                }
                // The field lengths must add up to the record length, and the file must hold all
                // count records; extra bytes at its end are accepted. With fields of 4 and 8 bytes
                // r must be 12, and with h = 100 and count = 10 the file needs at least 220 bytes.
                // The sum is 64-bit because r times count can exceed 32 bits.
                corrupt = !(inside && uint16_t(sum) == r && length >= uint64_t{h} + uint64_t{r} * count);
            }
        }
    }
    std::fclose(fp);
    return corrupt;
}

}  // namespace

DMFileOpen DMOpenStoreFile(qvb::rsfile& file, const std::string& path) {
    file.close();
    if (file.open(path.c_str())) {
        return DMFileOpen::opened;
    }
    // The cause is looked for only after a failed open: first whether the file is there, then
    // whether its bytes contradict each other.
    struct stat st {};
    if (::stat(qvp::OsName(path).c_str(), &st) != 0) {
        return DMFileOpen::absent;
    }
    return intraday_file_proven_corrupt(path) ? DMFileOpen::corrupt : DMFileOpen::refused;
}

DMFileOpen DMOpenStoreFileOrDropCorrupt(qvb::rsfile& file, const std::string& path) {
    const DMFileOpen result = DMOpenStoreFile(file, path);
    // The answer stays corrupt after the delete, so the day-file functions below can go on as they
    // do for an absent file.
    if (result == DMFileOpen::corrupt) {
        std::remove(qvp::OsName(path).c_str());
    } else if (result == DMFileOpen::refused) {
        DMMainLog().Error("store file kept, cannot be opened now: %s", path.c_str());
    }
    return result;
}

bool DMReplaceStoreFile(const std::string& temp, const std::string& target) {
    // Loaded once, so that the null test and the call use the same pointer even if the hook
    // changes in between.
    const DMRenameFunction hook = g_intradayRename.load();
    const std::string os_temp = qvp::OsName(temp);
    const std::string os_target = qvp::OsName(target);
    const int failed =
        hook != nullptr ? hook(os_temp.c_str(), os_target.c_str()) : std::rename(os_temp.c_str(), os_target.c_str());
    if (failed != 0) {
        std::remove(os_temp.c_str());
        DMMainLog().Error("store file not replaced, the old one kept: %s", target.c_str());
        return false;
    }
    return true;
}

void DMSetStoreRenameForTests(DMRenameFunction rename) {
    g_intradayRename.store(rename);
}

uint32_t DMStoreRequestTimeoutMs() {
    const std::string ini = qvCombinePath(qvGetSysPath(0), "QVDM.INI");
    // One setting for every store; files written when history had its own key keep working.
    char text[32] = {};
    // Read as text with an empty default, which tells an absent key from one set to 0. A COMMON
    // value of 0 therefore gives 60 seconds, not the HISTORY value; a COMMON value of 30 gives
    // 30000 ms.
    GetPrivateProfileString("COMMON", "REQUEST_TIMEOUT", "", text, sizeof text, ini.c_str());
    const char* section = text[0] != '\0' ? "COMMON" : "HISTORY";
    const int seconds = static_cast<int>(GetPrivateProfileInt(section, "REQUEST_TIMEOUT", 60, ini.c_str()));
    return seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 60000u;
}

bool DMSendStoreRequest(CSPacket& request) {
    qvb::bbdata_t payload;
    try {
        request.vCombine(payload);
    } catch (const std::exception& e) {
        DMMainLog().Error("store request not built: %s", e.what());
        return false;
    }
    return DMGetStoreHost().bSendRequest(request.GetPacketInfo(), payload);
}

std::vector<qvb::fieldinfo> DMFieldTable(const CRecordInfo& layout) {
    std::vector<qvb::fieldinfo> table;
    for (unsigned i = 0; i < layout.GetItemCount(); ++i) {
        CItemInfo info{};
        layout.GetItemInfo(i, info);
        table.push_back(QVItemInfo2FieldInfo(info));
    }
    return table;
}

std::vector<qvb::fieldinfo> DMFieldTable(const qvb::recordset& set) {
    std::vector<qvb::fieldinfo> table;
    for (int i = 0; i < set.get_fieldcount(); ++i) {
        table.push_back(*set.get_fieldinfo(i));
    }
    return table;
}

void DMRequestState::vSent() {
    state = 1;
    sent_at = GetTickCount();
}

bool DMRequestState::bTimedOut() const {
    // The setting is looked up only while a request is outstanding; the other states answer
    // without reading the INI file.
    return state == 1 && qvp::TickElapsed(sent_at, GetTickCount()) >= DMStoreRequestTimeoutMs();
}

// answer is written only when the result is false. The connection is tested first, so a lost one
// wins over an outstanding request. State 2 is not held back here: a caller that must not ask
// again for complete data has to test that itself.
bool DMRequestState::bMayRequest(DMRESULT& answer) const {
    if (!DMGetStoreHost().bIsConnected()) {
        answer = DM_OK;
        return false;
    }
    if (state == 1 && !bTimedOut()) {
        answer = DM_REQUESTED;
        return false;
    }
    return true;
}

DMRESULT DMLoadDayRecords(const std::string& path, qvb::recordset& records, unsigned capacity, uint8_t digits,
                          uint32_t& saved) {
    // Emptied before anything can fail, so the early returns leave no records and saved at 0.
    records.set_reccount(0);
    saved = 0;
    qvb::rsfile file(true, false, false);
    const DMFileOpen opened = DMOpenStoreFileOrDropCorrupt(file, path);
    if (opened == DMFileOpen::refused) {
        return DM_FILE_OPEN_FAILED;
    }
    if (opened != DMFileOpen::opened) {
        return DM_OK;
    }
    const unsigned n = file.get_reccount();
    if (n > capacity) {
        file.close();
        std::remove(qvp::OsName(path).c_str());
        return DM_FAILED;
    }
    records.set_reccount(n);
    try {
        if (n > 0) {
            xtl_CopyRecordSet(records, 0, file, 0, static_cast<int>(n), digits);
        }
    } catch (const qvb::qv_except& e) {
        // A value the day's layout cannot hold (a price out of range): the file is damaged, and
        // goes as a damaged file does, to be asked for again.
        DMMainLog().Error("damaged day file %s dropped (error %d)", path.c_str(), int(e.code()));
        // The count was already raised to n for the copy, so a copy that broke off would leave
        // partly filled records behind if it were not set back.
        records.set_reccount(0);
        file.close();
        std::remove(qvp::OsName(path).c_str());
        return DM_OK;
    }
    saved = n;
    return DM_OK;
}

DMDayFileOpen DMOpenOrCreateDayFile(qvb::rsfile& file, const std::string& path, const qvb::recordset& layout,
                                    DMCorruptDayFile corrupt) {
    const DMFileOpen opened = corrupt == DMCorruptDayFile::replace ? DMOpenStoreFileOrDropCorrupt(file, path)
                                                                   : DMOpenStoreFile(file, path);
    if (opened == DMFileOpen::opened) {
        return DMDayFileOpen::opened;
    }
    // Past this test there is no file left to preserve: it was absent, or it was corrupt and the
    // opening call has dealt with it.
    if (opened == DMFileOpen::refused || (opened == DMFileOpen::corrupt && corrupt == DMCorruptDayFile::keep)) {
        return DMDayFileOpen::failed;
    }
    const std::vector<qvb::fieldinfo> table = DMFieldTable(layout);
    if (!DMMakeDayFileFolder(path) ||
        !file.create(path.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0)) {
        return DMDayFileOpen::failed;
    }
    return DMDayFileOpen::created;
}

bool DMMakeDayFileFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A path "a/20240105/x" yields the folder "a/20240105". A path without a slash, or whose last
    // slash is its first character, names no folder to make and is turned down.
    if (path.empty() || slash == std::string::npos || slash == 0) {
        return false;
    }
    const std::string folder = path.substr(0, slash);
    return qvp::DirExists(folder) || qvp::CreateDirs(folder);
}

DMRESULT DMWriteDayRecords(const std::string& path, const qvb::recordset& records, uint8_t digits, uint32_t& saved,
                           DMCorruptDayFile corrupt) {
    const unsigned count = records.get_reccount();
    qvb::rsfile file;
    const DMDayFileOpen opened = DMOpenOrCreateDayFile(file, path, records, corrupt);
    if (opened == DMDayFileOpen::failed) {
        return DM_FILE_OPEN_FAILED;
    }
    if (opened == DMDayFileOpen::created) {
        saved = 0;
    }
    if (file.get_reccount() < saved) {
        saved = 0;
    }
    // With saved = 100 and count = 103, records 100 to 102 are written. With saved = 100 and count
    // = 50, saved becomes 50, nothing is copied and the file is cut to 50 below. Records before
    // saved are not compared with the file, so a caller that has changed one must lower saved
    // first.
    saved = std::min(saved, count);
    if (count > saved &&
        !xtl_CopyRecordSet(file, static_cast<int>(saved), records, static_cast<int>(saved),
                           static_cast<int>(count - saved), digits)) {
        // On failure saved keeps the lowered value, so the next call starts again from the same
        // record.
        return DM_FILE_IO_FAILED;
    }
    if (file.get_reccount() > count && !file.truncate(count)) {
        return DM_FILE_IO_FAILED;
    }
    saved = count;
    return DM_OK;
}

std::string DMDayFolderName(const qvb::xdate& date) {
    char name[16];
    // Only the digits are returned and no folder is made here: a date value of 20240105 gives
    // "20240105".
    std::snprintf(name, sizeof name, "%08u", date.get_date());
    return name;
}
