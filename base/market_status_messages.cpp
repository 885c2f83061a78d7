// Bodies of the market-status request and response.
#include "base/market_status_messages.h"

#include "base/binary_codec.h"
#include "base/qv_except.h"

namespace {

void fail_if(bool failed) {
    if (failed) {
        throw qvb::qv_except(qvb::QVE_NOMEMORY);
    }
}

// Lists longer than the count can state are refused rather than sent with a wrong count.
uint16_t wire_count(size_t n) {
    if (n > kMaxWireListCount) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    return static_cast<uint16_t>(n);
}

}  // namespace

bool CMarketStatusRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint16_t count = 0;
    if (!in.Read(count) || count > kMaxWireListCount) {
        return false;
    }
    markets.clear();
    for (uint16_t i = 0; i < count; ++i) {
        std::string name;
        if (!in.Read(name)) {
            return false;
        }
        markets.push_back(std::move(name));
    }
    return true;
}

void CMarketStatusRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    fail_if(!out.Write(wire_count(markets.size())));
    for (const std::string& name : markets) {
        fail_if(!out.Write(name));
    }
    payload = qvb::bbdata_t(out.GetBuffer(), out.GetPos());
}

bool CMarketStatusResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint16_t count = 0;
    if (!in.Read(count) || count > kMaxWireListCount) {
        return false;
    }
    statuses.clear();
    for (uint16_t i = 0; i < count; ++i) {
        CMarketStatus s;
        if (!in.Read(s.status_text) || !in.Read(s.market_date) || !in.Read(s.time) || !in.Read(s.state)) {
            return false;
        }
        statuses.push_back(std::move(s));
    }
    return true;
}

void CMarketStatusResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    fail_if(!out.Write(wire_count(statuses.size())));
    for (const CMarketStatus& s : statuses) {
        fail_if(!out.Write(s.status_text) || !out.Write(s.market_date) || !out.Write(s.time) ||
                !out.Write(s.state));
    }
    payload = qvb::bbdata_t(out.GetBuffer(), out.GetPos());
}
