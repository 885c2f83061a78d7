// Joins the markets' status to the data module's 0x2F08 and 0x2F41 handlers.
#include "feed/session/dm_receive.h"
#include "feed/stores/dm_market.h"

namespace {

DMRESULT dm_link_market_status(CDMMarket& market, const CMarketStatus& status) {
    return market.dmUpdateMarketStatus(status);
}

}  // namespace

void DMInstallMarketStatusStores(DMReceiveStores& stores) {
    stores.market_status = &dm_link_market_status;
}
