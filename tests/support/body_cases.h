// Golden-byte round trips of message bodies, for the message tests of several modules: each case
// combines a filled message into hand-written bytes and parses them back into a fresh message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/spacket.h"
#include "tests/support/wire_text.h"

namespace bodycases {

struct Case {
    const char* name;
    uint16_t funcid;
    uint32_t tx_seq;
    CSymbolInfo header;
    std::function<std::unique_ptr<CSPacket>()> filled;
    std::function<std::unique_ptr<CSPacket>()> received;  // as the dispatch builds it
    std::string golden;
    std::function<void(const CSPacket&, const CSPacket&)> compare;
};

// A case for message class T, both messages built with tx_seq and header: `fill` sets the fields
// and `same` compares two messages field by field.
template <class T, class Same>
Case make(const char* name, uint32_t tx_seq, const CSymbolInfo& header, void (*fill)(T&), Same same,
          std::string golden) {
    return Case{name,
                T::FUNCID,
                tx_seq,
                header,
                [fill, tx_seq, header] {
                    auto m = std::make_unique<T>(tx_seq, header);
                    fill(*m);
                    return std::unique_ptr<CSPacket>(std::move(m));
                },
                [tx_seq, header] { return std::unique_ptr<CSPacket>(std::make_unique<T>(tx_seq, header)); },
                std::move(golden),
                [same](const CSPacket& a, const CSPacket& b) {
                    same(static_cast<const T&>(a), static_cast<const T&>(b));
                }};
}

// The filled message combines into the golden bytes, and those parse back into the original, the
// sequence and symbol the message was built with left as they were.
inline void check(const Case& c) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<CSPacket> original = c.filled();
    EXPECT_EQ(original->GetFunctionNo(), c.funcid);
    qvb::bbdata_t body;
    original->vCombine(body);
    const wiretext::Bytes golden = wiretext::bytes(c.golden);
    const wiretext::Bytes got(body.get_ptr(), body.get_ptr() + body.get_len());
    EXPECT_EQ(wiretext::hex(golden), wiretext::hex(got));

    const std::unique_ptr<CSPacket> back = c.received();
    ASSERT_TRUE(back->bParse(golden.data(), static_cast<unsigned>(golden.size())));
    c.compare(*original, *back);
    EXPECT_EQ(back->GetTxSeq(), c.tx_seq);
    EXPECT_EQ(back->GetSymbolInfo(), c.header);
}

}  // namespace bodycases
