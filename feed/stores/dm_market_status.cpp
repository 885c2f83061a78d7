// A market's status from the server: the trading day, its persistence in MarketStatus.ini and
// what a new day or a close sets off.
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/event_queue.h"
#include "base/folders.h"
#include "base/fstr.h"
#include "feed/session/messages/data_events.h"
#include "feed/stores/dm_clear_files.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_market.h"
#include "platform/sys/profile.h"

namespace {

// Keeps a market's status byte and market date in MarketStatus.ini and turns each status from the
// server into actions. A load puts the stored pair, or status 0 and today, into the market's
// atomics. An update holds the status lock throughout, compares the new status with the atomics
// before overwriting them, then saves the entry and tells stores and views if the status or date
// changed. The snapshot files and the cleanup thread come last.
std::string dm_status_ini() {
    return qvCombinePath(qvGetDatPath(0), "MarketStatus.ini");
}

// Service 0x1B gives the section 001B.
std::string dm_status_section(uint8_t service) {
    return qvb::fstr_format("%04X", service);
}

}  // namespace

DMRESULT CDMMarket::bLoadMarketStatusFile() {
    char value[256] = {};
    GetPrivateProfileString(dm_status_section(m_serviceId).c_str(), "Empty", "", value, sizeof value,
                            dm_status_ini().c_str());
    const char* comma = std::strchr(value, ',');
    uint8_t status = 0;
    qvb::xdate date = qvb::xdate::get_currdate();
    DMRESULT result = DM_FAILED;
    if (value[0] != '\0' && comma != nullptr) {
        status = static_cast<uint8_t>(std::strtol(value, nullptr, 10));
        const unsigned long v = std::strtoul(comma + 1, nullptr, 10);
        // A date outside this range leaves today in place, yet the entry still counts as loaded:
        // "2,0" gives status 2, today and DM_OK.
        if (v >= 19700102 && v <= 0xFFFFFFFFul) {
            date = qvb::xdate(static_cast<uint32_t>(v));
        }
        result = DM_OK;
    }
    vSetMarketStatus(status, date, date);
    return result;
}

DMRESULT CDMMarket::bSaveMarketStatusFile() const {
    const std::string value = qvb::fstr_format("%d,%u", static_cast<int>(m_status.load(std::memory_order_relaxed)),
                                               m_marketDate.load(std::memory_order_relaxed));
    if (!WritePrivateProfileString(dm_status_section(m_serviceId).c_str(), "Empty", value.c_str(),
                                   dm_status_ini().c_str())) {
        DMMainLog().Warn("[%02X]MarketStatus.ini not written", m_serviceId);
    }
    return DM_OK;
}

DMRESULT CDMMarket::dmUpdateMarketStatus(const CMarketStatus& s) {
    qvb::ScopedLock hold(m_statusLock);
    const uint8_t old = m_status.load(std::memory_order_relaxed);
    const uint8_t now = s.state;
    bool newDay = false;
    bool close = false;
    if (old != now) {
        // 0 to 1, 0 to 2 and 2 to 1 start a new day even when the date stays the same; 2 to 0 is
        // the close.
        newDay = (old == 0 && (now == 1 || now == 2)) || (old == 2 && now == 1);
        close = old == 2 && now == 0;
    }
    bool changed = false;
    qvb::xdate marketDate = GetMarketDate();
    if (s.market_date != marketDate) {
        changed = true;
        newDay = true;
        marketDate = s.market_date;
    }
    if (now != old) {
        changed = true;
    }
    vSetMarketStatus(now, marketDate, s.second_date);
    // vSetMarketTime moves the time only forward outside overnight markets, so a new day stores it
    // directly; otherwise the previous day's late time would stay. An empty time becomes the
    // pre-open time.
    if (newDay) {
        m_marketTime.store(s.time.isempty() ? m_times.preopen.get_time() : s.time.get_time(),
                           std::memory_order_relaxed);
    } else {
        vSetMarketTime(s.time);
    }

    if (changed) {
        bSaveMarketStatusFile();
        vOnMarketStatusChanged(now, marketDate, newDay);
        CUpdateMarketStatusEvent* event = new CUpdateMarketStatusEvent();
        event->service_id = m_serviceId;
        event->symbol_id = "^MKTSTAT";
        event->status_text = s.status_text;
        event->market_date = marketDate;
        event->status = now;
        event->new_day = newDay;
        event->closed = close;
        QvSendEvent(qvb::ref_ptr<CEventBase>(event));
    }
    // The delete comes before the save below, so an update that is both a new day and a close does
    // not remove the snapshots it has just written.
    if (newDay) {
        dmDeleteMemoryFile();
        if (!m_clearThread || !m_clearThread->bStartRun()) {
            DMMainLog().Warn("[%s.%02X]Start ClearFile Thread Failed", s.status_text.c_str(), m_serviceId);
        }
    }
    if (close) {
        dmSaveMemoryFile();
    }
    return DM_OK;
}
