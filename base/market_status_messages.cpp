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

// A count, then that many elements each read by read_one; the list is replaced.
template <class T, class ReadOne>
bool read_list(qvb::CBinaryParser& in, std::vector<T>& list, ReadOne read_one) {
    uint16_t count = 0;
    if (!in.Read(count) || count > kMaxWireListCount) {
        return false;
    }
    list.clear();
    for (uint16_t i = 0; i < count; ++i) {
        T element;
        if (!read_one(element)) {
            return false;
        }
        list.push_back(std::move(element));
    }
    return true;
}

// The count, then each element written by write_one; the whole body becomes the payload.
template <class T, class WriteOne>
void write_list(const std::vector<T>& list, qvb::bbdata_t& payload, WriteOne write_one) {
    qvb::CBinaryBuilder out;
    fail_if(!out.Write(wire_count(list.size())));
    for (const T& element : list) {
        fail_if(!write_one(out, element));
    }
    payload = qvb::bbdata_t(out.GetBuffer(), out.GetPos());
}

}  // namespace

bool CMarketStatusRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return read_list(in, markets, [&](std::string& name) { return in.Read(name); });
}

void CMarketStatusRequest::vCombine(qvb::bbdata_t& payload) {
    write_list(markets, payload,
               [](qvb::CBinaryBuilder& out, const std::string& name) { return out.Write(name); });
}

bool CMarketStatusResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return read_list(in, statuses, [&](CMarketStatus& s) {
        return in.Read(s.status_text) && in.Read(s.market_date) && in.Read(s.time) && in.Read(s.state);
    });
}

void CMarketStatusResponse::vCombine(qvb::bbdata_t& payload) {
    write_list(statuses, payload, [](qvb::CBinaryBuilder& out, const CMarketStatus& s) {
        return out.Write(s.status_text) && out.Write(s.market_date) && out.Write(s.time) &&
               out.Write(s.state);
    });
}
