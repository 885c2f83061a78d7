// History requests, the merging of the server's answers, the save through a temporary file and
// today's daily bar from the quote memory. Under the history lock; answers arrive on the
// client-data thread, requests leave from whichever thread reads.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "base/dated_search.h"
#include "base/folders.h"
#include "base/item_rw.h"
#include "base/qv_except.h"
#include "base/record_copy.h"
#include "base/framing.h"
#include "feed/session/messages/file_messages.h"
#include "feed/stores/dm_history_object.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"
#include "platform/sys/path.h"
#include "platform/sys/tick.h"

namespace {

// Read at the moment of each save, so a replacement set by DMSetHistoryRename applies from the
// next save on; atomic because the two may run on different threads.
std::atomic<DMHistoryRenameFn> g_historyRename{&std::rename};

// A set without data or without fields counts as zero bars, so the merge treats an absent part of
// an answer like an empty one.
unsigned history_answer_count(const qvb::recordset& set) {
    return set.get_data().get_ptr() != nullptr && set.get_fieldcount() != 0 ? set.get_reccount() : 0;
}

// Text for the log only; a set with bars but no item 144 still shows its count, with the dates
// left as constructed.
std::string history_range_text(const qvb::recordset& set) {
    const unsigned n = history_answer_count(set);
    const qvb::fieldinfo* date = n != 0 ? set.get_fieldinfobyitem(144) : nullptr;
    if (n == 0) {
        return "EMPTY";
    }
    qvb::xdate first;
    qvb::xdate last;
    if (date != nullptr) {
        CItemReader(set.get_record(0) + date->offset, date->type, date->length, 0).Read(first);
        CItemReader(set.get_record(static_cast<int>(n - 1)) + date->offset, date->type, date->length, 0).Read(last);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%08u %08u %u", first.get_date(), last.get_date(), n);
    return text;
}

// Without item 144 or without bars the date stays as constructed, which dmMergeHistory tests with
// isempty before it cuts by it.
qvb::xdate history_first_date(const qvb::recordset& set) {
    qvb::xdate d;
    const qvb::fieldinfo* date = set.get_fieldinfobyitem(144);
    if (date != nullptr && set.get_reccount() > 0) {
        CItemReader(set.get_record(0) + date->offset, date->type, date->length, 0).Read(d);
    }
    return d;
}

}  // namespace

// Null puts std::rename back, so the stored pointer can be called without a test.
void DMSetHistoryRename(DMHistoryRenameFn rename) {
    g_historyRename.store(rename != nullptr ? rename : &std::rename);
}

bool CDMHistoryObject::b_request_outstanding() const {
    if (m_state != DMHS_REQUESTED) {
        return false;
    }
    // A lost answer would otherwise keep the object waiting until the next reconnect or day.
    const uint32_t timeout = DMGetHistoryRequestTimeout();
    // With a time-out of 5000 ms a request is outstanding at 4999 ms and no longer at 5000. The
    // state stays DMHS_REQUESTED after that, so a late answer is still taken if no new request has
    // changed anything.
    return timeout == 0 || qvp::TickElapsed(m_requestTick, GetTickCount()) < timeout;
}

// DM_OK means that no request is needed or possible. While the object is idle the local count is
// not looked at: the first read after a reset asks the server even when the file holds enough
// bars, since its newest bars may be out of date.
DMRESULT CDMHistoryObject::dmReqHistoryByCount(uint32_t wanted) {
    if (!DMGetStoreHost().bIsConnected()) {
        return DM_OK;
    }
    if (b_request_outstanding()) {
        return DM_REQUESTED;
    }
    if (m_state == DMHS_ANSWERED) {
        // The server cannot give more than it has. With 500 wanted and 300 on both sides, wanted
        // becomes 300 and nothing is sent; without the cap each read of a short series would send
        // another request.
        wanted = std::min(wanted, m_server.count);
        if (m_local.count >= wanted) {
            return DM_OK;
        }
    }
    DMHistoryLog().Debug("(%s.%02X %c) ReqByCount=%d CLIENT=[%08d %08d %d]", m_owner->GetSymbolID().c_str(),
                         m_owner->GetMarket()->GetServiceID(), m_type, static_cast<int>(wanted),
                         static_cast<int>(m_local.first.get_date()), static_cast<int>(m_local.last.get_date()),
                         static_cast<int>(m_local.count));
    return dm_send_request(wanted, qvb::xdate());
}

// Same order of tests as dmReqHistoryByCount: connection, outstanding request, then the known
// server range. Here only the first dates matter, because an answer has already brought the recent
// end up to date.
DMRESULT CDMHistoryObject::dmReqHistoryByDate(qvb::xdate from) {
    if (!DMGetStoreHost().bIsConnected()) {
        return DM_OK;
    }
    if (b_request_outstanding()) {
        return DM_REQUESTED;
    }
    if (m_state == DMHS_ANSWERED) {
        // A start before the server's first bar is moved up to it. If both sides begin on 1 March
        // 2010, a read from 2001 is compared as 1 March 2010 and needs no request.
        if (from < m_server.first) {
            from = m_server.first;
        }
        if (from >= m_local.first) {
            return DM_OK;
        }
    }
    DMHistoryLog().Debug("(%s.%02X %c) ReqByDate=%08d CLIENT=[%08d %08d %d]", m_owner->GetSymbolID().c_str(),
                         m_owner->GetMarket()->GetServiceID(), m_type, static_cast<int>(from.get_date()),
                         static_cast<int>(m_local.first.get_date()), static_cast<int>(m_local.last.get_date()),
                         static_cast<int>(m_local.count));
    return dm_send_request(0, from);
}

// Exactly one of the two limits is used: dmReqHistoryByCount passes a count with an empty date,
// dmReqHistoryByDate a zero count with a date. The client range sent along tells the server what
// the file already holds.
DMRESULT CDMHistoryObject::dm_send_request(uint32_t wanted, const qvb::xdate& from) {
    m_state = DMHS_REQUESTED;
    m_requestTick = GetTickCount();
    CHistoryRequest request(QV_GetNewTXSeq(), CSymbolInfo(m_owner->GetMarket()->GetServiceID(), m_owner->GetSymbolID()));
    request.history_type = m_type;
    request.wanted_count = wanted;
    request.from_date = from;
    // A damaged file counts as none, so the answer brings the whole series.
    if (!m_damaged) {
        request.client_first = m_local.first;
        request.client_last = m_local.last;
        request.client_count = m_local.count;
    }
    bool sent = false;
    // A qv_except thrown while the request is built or sent counts as a failed send and does not
    // reach the reader.
    try {
        qvb::bbdata_t payload;
        request.vCombine(payload);
        sent = DMGetStoreHost().bSendRequest(request.GetPacketInfo(), payload);
    } catch (const qvb::qv_except& e) {
        DMHistoryLog().Error("(%s.%02X %c) history request not built: %s", m_owner->GetSymbolID().c_str(),
                             m_owner->GetMarket()->GetServiceID(), m_type, e.what());
    }
    if (!sent) {
        // Back to idle, so the next read can try again at once and does not wait for the time-out.
        // With the server range marked invalid, GetKnownCount falls back to the local count.
        m_state = DMHS_IDLE;
        m_serverValid = false;
        return DM_FAILED;
    }
    return DM_REQUESTED;
}

DMRESULT CDMHistoryObject::dmRecvHistoryResponse(const CHistoryResponse& response) {
    // Just one answer is taken per request: the first moves the state on, and a second, or one
    // arriving after a connection change, is refused before it can touch the file.
    if (m_state != DMHS_REQUESTED) {
        return DM_FAILED;
    }
    DMHistoryLog().Debug("(%s.%02X %c) RECOVERY Clean=%d B1=[%s] B2=[%s] B21=%08d SVR=[%08d %08d %d]",
                         m_owner->GetSymbolID().c_str(), m_owner->GetMarket()->GetServiceID(), m_type,
                         response.clean ? 1 : 0, history_range_text(response.b1).c_str(),
                         history_range_text(response.b2).c_str(), static_cast<int>(response.b21_date.get_date()),
                         static_cast<int>(response.server_first.get_date()),
                         static_cast<int>(response.server_last.get_date()), static_cast<int>(response.server_count));
    // The merge comes before any change of state. If it fails, the server range in the answer is
    // not adopted, and the idle state lets a later read ask again.
    DMRESULT result = dmMergeHistory(response.b21_date, response.b1, response.clean, response.b2);
    if (!DM_SUCCEEDED(result)) {
        m_state = DMHS_IDLE;
        m_serverValid = false;
        return result;
    }
    m_state = DMHS_ANSWERED;
    m_server = CHistoryRange{response.server_first, response.server_last, response.server_count};
    m_serverValid = true;
    // After a write the local range is read again from the new file. If nothing was written, DM_OK
    // is still returned when the server's range differs from the local one, because the known
    // range may have changed; DM_NOTHING_TO_STORE is left for the case where both agree.
    if (result == DM_OK) {
        dmLoadLocalRange();
    } else if (!(m_server == m_local)) {
        result = DM_OK;
    }
    return result;
}

// The new series is put together oldest first: the bars of b1 older than the file, the file's
// bars, then b2 in place of the tail from its start date. Say the file holds 100 bars, 45 of b1's
// 50 are older, and b2's 3 bars start at position 143: 45 + 100 = 145, cut to 143, plus 3 gives
// 146. With `clean` set or a damaged file, the local part is empty and the answer replaces the
// series.
DMRESULT CDMHistoryObject::dmMergeHistory(const qvb::xdate& b21, const qvb::recordset& b1, bool clean,
                                          const qvb::recordset& b2) {
    const unsigned n1 = history_answer_count(b1);
    const unsigned n2 = history_answer_count(b2);
    if (n1 == 0 && n2 == 0) {
        return DM_NOTHING_TO_STORE;
    }
    qvb::rsfile file(true, false, false);
    unsigned local = 0;
    if (!clean && !m_damaged && open_file(file) == OpenFailure::kNone) {
        local = file.get_reccount();
    }
    // Room for the largest possible result. The record count is raised before the copies so that
    // their target positions exist, and is cut to the real number before the save.
    qvb::recordset merged = layout().CreateRecordSet(local + n1 + n2);
    merged.set_reccount(local + n1 + n2);
    unsigned n = 0;
    bool tookB1 = false;
    if (n1 > 0) {
        unsigned keep = n1;
        if (local > 0) {
            qvb::xdate localFirst;
            const qvb::fieldinfo* date = file.get_fieldinfobyitem(144);
            if (date == nullptr || !file.moveto(0) || file.get_record() == nullptr ||
                !CItemReader(file.get_record() + date->offset, date->type, date->length, 0).Read(localFirst)) {
                // Without the first local date the overlap with b1 cannot be found, so the merge
                // stops with nothing written.
                return DM_FILE_NO_DATA;
            }
            // Older bars only: what the file holds already stays as the file has it.
            const CBSearchDateForRecordSet older(&b1, localFirst, 144);
            keep = static_cast<unsigned>(std::max(0, xtl_BSearch(false, true, &older)));
        }
        xtl_CopyRecordSet(merged, 0, b1, 0, static_cast<int>(keep), digits());
        n = keep;
        tookB1 = keep > 0;
    }
    if (local > 0) {
        xtl_CopyRecordSet(merged, static_cast<int>(n), file, 0, static_cast<int>(local), digits());
        n += local;
    }
    if (n2 > 0) {
        if (n > 0) {
            // When the answer names no start date, the first date of b2 serves. If that is empty
            // too, nothing is cut and b2 goes behind the bars already merged.
            const qvb::xdate from = b21.isempty() ? history_first_date(b2) : b21;
            if (!from.isempty()) {
                // The search must see only the n bars filled so far, as the records behind them
                // hold no dates yet. The full count is set again afterwards to make room for b2.
                merged.set_reccount(n);
                const CBSearchDateForRecordSet at(&merged, from, 144);
                n = static_cast<unsigned>(std::max(0, xtl_BSearch(false, true, &at)));
                merged.set_reccount(local + n1 + n2);
            }
        }
        xtl_CopyRecordSet(merged, static_cast<int>(n), b2, 0, static_cast<int>(n2), digits());
        n += n2;
    }
    // With no b2 and no older bar from b1 the result would equal the file, so the rewrite is
    // spared.
    if (n2 == 0 && !tookB1) {
        return DM_NOTHING_TO_STORE;
    }
    // Closed before bSaveHistoryFile renames a new file onto the same path; `merged` already holds
    // a copy of the bars needed.
    file.close();
    merged.set_reccount(n);
    return bSaveHistoryFile(merged) ? DM_OK : DM_FILE_IO_FAILED;
}

// The temporary name is made from the service, the period and the symbol, and is fixed for this
// object, so two saves of one object must not overlap; the object's lock sees to that.
bool CDMHistoryObject::bSaveHistoryFile(const qvb::recordset& set) {
    char name[64];
    std::snprintf(name, sizeof name, "%s.TMP", m_owner->GetSymbolID().c_str());
    const std::string temp = qvCombinePath(qvGetHistoryPath(m_owner->GetMarket()->GetServiceID(), m_type), name);
    if (temp.empty() || set.get_fieldcount() == 0) {
        return false;
    }
    qvb::rsfile file(false, true, true);
    if (!file.create(temp.c_str(), set.get_fieldcount(), set.get_fieldinfo(0), 0)) {
        DMHistoryLog().Warn("(%s.%02X %c) temporary history file not created", m_owner->GetSymbolID().c_str(),
                            m_owner->GetMarket()->GetServiceID(), m_type);
        return false;
    }
    const unsigned count = set.get_reccount();
    // An empty set skips the copy but still produces a valid file without bars, which then
    // replaces the old one.
    const bool written = count == 0 || xtl_CopyRecordSet(file, 0, set, 0, static_cast<int>(count), digits());
    // The count is read back from the file so that a short write is noticed before the rename,
    // while the old file is still in place.
    const bool whole = written && file.get_reccount() == count;
    file.close();
    // Renaming over the old file replaces it in one step: a failure leaves the old file whole.
    if (!whole || g_historyRename.load()(qvp::OsName(temp).c_str(), qvp::OsName(m_path).c_str()) != 0) {
        DMHistoryLog().Warn("(%s.%02X %c) history file not replaced; the old one is kept",
                            m_owner->GetSymbolID().c_str(), m_owner->GetMarket()->GetServiceID(), m_type);
        std::remove(qvp::OsName(temp).c_str());
        return false;
    }
    return true;
}

DMRESULT CDMHistoryObject::dmSaveTADailyBased() {
    qvb::xdate day;
    if (m_owner->dmGetMemoryDate(day) != DM_OK || day.isempty()) {
        return DM_FAILED;
    }
    const qvb::fieldinfo openField{126, 0, 4, IDT_PRICE};
    qvb::tagSPRICE open = 0;
    // An open of 0 means that there has been no trade, and no bar is written for such a day.
    if (m_owner->dmGetMemoryPrice(openField, open) != DM_OK || open == 0) {
        return DM_NOTHING_TO_STORE;
    }
    const DMRESULT result = dm_write_daily_bar(day);
    if (result == DM_OK) {
        dmLoadLocalRange();
        m_server = m_local;
    }
    return result;
}

// Finds the day's place in the file and then takes one of two ways: a change of a single record,
// or a rewrite through bSaveHistoryFile when the bar belongs between others.
DMRESULT CDMHistoryObject::dm_write_daily_bar(const qvb::xdate& day) {
    qvb::rsfile file(false, false, false);
    const OpenFailure failure = open_file(file);
    // A file that merely cannot be opened now must not be created anew, as that would lose its
    // bars. Only a missing or damaged one goes on to the creation below.
    if (failure == OpenFailure::kBusy) {
        return DM_FILE_OPEN_FAILED;
    }
    if (failure != OpenFailure::kNone) {
        std::vector<qvb::fieldinfo> fields;
        for (unsigned i = 0; i < layout().GetItemCount(); ++i) {
            CItemInfo info{};
            layout().GetItemInfo(i, info);
            fields.push_back(QVItemInfo2FieldInfo(info));
        }
        // The first file of its kind in this market: its folder is made now.
        if (fields.empty() || qvGetHistoryPath(m_owner->GetMarket()->GetServiceID(), m_type).empty() ||
            !file.create(m_path.c_str(), static_cast<uint16_t>(fields.size()), fields.data(), 0)) {
            return DM_FILE_OPEN_FAILED;
        }
    }
    const unsigned held = file.get_reccount();
    const CBSearchDateForRSFile search(&file, day, 144);
    // Position of the first bar not before the day, or `held` if all are older. With bars of 3, 4
    // and 6 June, 5 June gives 2 (insert), 6 June gives 2 (rewrite) and 7 June gives 3 (append).
    const unsigned at = held == 0 ? 0 : static_cast<unsigned>(std::max(0, xtl_BSearch(false, true, &search)));
    qvb::xdate found;
    const qvb::fieldinfo* dateField = file.get_fieldinfobyitem(144);
    if (dateField == nullptr) {
        return DM_FILE_NO_DATA;
    }
    if (at < held) {
        file.moveto(at);
        CItemReader(file.get_record() + dateField->offset, dateField->type, dateField->length, 0).Read(found);
    }

    // The bar, built in a buffer of the file's layout.
    std::vector<uint8_t> bar(file.get_recsize(), 0);
    for (int i = 0; i < file.get_fieldcount(); ++i) {
        const qvb::fieldinfo& f = *file.get_fieldinfo(i);
        CItemWriter writer(bar.data() + f.offset, f.type, f.length, digits());
        // Both items get the day: MergeBar keeps 32774 from the first bar and takes 144 from the
        // last, and in a bar of one day these are the same.
        if (f.itemno == 144 || f.itemno == 32774) {
            writer.Write(day);
        } else if (f.itemno != 32772 && f.itemno != 32773) {
            m_owner->dmGetMemoryItem(f, writer);
        }
    }

    if (at >= held || found == day) {
        // Today's bar is rewritten in place or appended; later bars are never dropped.
        if (at >= held) {
            file.begin_append();
        } else {
            // Edits the record chosen by moveto(at) above, so nothing in between may move the
            // file's position.
            file.begin_edit();
        }
        std::copy(bar.begin(), bar.end(), file.get_record());
        return file.flush() ? DM_OK : DM_FILE_IO_FAILED;
    }
    // The file already runs past the day (the memory's date lags behind downloaded bars): the bar
    // goes in before the later ones, through a rewrite of the whole file.
    qvb::recordset all = layout().CreateRecordSet(held + 1);
    all.set_reccount(held + 1);
    xtl_CopyRecordSet(all, 0, file, 0, static_cast<int>(at), digits());
    // The bar was built with the offsets of the file, so it is wrapped in a set with the file's
    // own fields, while `all` has the fields of layout().
    qvb::recordset one(static_cast<uint16_t>(file.get_fieldcount()), file.get_fieldinfo(0), 1, 0);
    one.set_reccount(1);
    one.set_record(0, bar.data());
    xtl_CopyRecordSet(all, static_cast<int>(at), one, 0, 1, digits());
    // For three bars and position 2 the copies are bars 0 and 1, the new bar at 2, and old bar 2
    // at 3, four in all.
    xtl_CopyRecordSet(all, static_cast<int>(at) + 1, file, static_cast<int>(at), static_cast<int>(held - at), digits());
    file.close();
    return bSaveHistoryFile(all) ? DM_OK : DM_FILE_IO_FAILED;
}

// Going online drops an earlier request as well, so its answer is refused and the next read asks
// again. Offline, the server range equals the local one, and reads make do with the file.
void CDMHistoryObject::vOnConnectChanged() {
    if (DMGetStoreHost().bIsConnected()) {
        m_state = DMHS_IDLE;
        m_serverValid = false;
    } else {
        m_state = DMHS_ANSWERED;
        m_server = m_local;
        m_serverValid = true;
    }
}
