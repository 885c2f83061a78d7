/*
 * Compares the last save with the previous trade day: older gets a plain offer, equal one from
 * memory, later none.
 */
#include "terminal/history_offer.h"

namespace qvterm {

HistoryOffer DecideHistoryOffer(unsigned long lastSave, const std::vector<qvb::xdate>& days, uint8_t status) {
    HistoryOffer out;
    // The size check also keeps days[1] below in range.
    if (days.size() < 2 || status != 0)
        return out;
    const unsigned long before = days[1].get_date();
    if (lastSave < before) {
        out.offer = true;
    } else if (lastSave == before) {
        out.offer = true;
        out.fromMemory = true;
    }
    return out;
}

}  // namespace qvterm
