// Item numbers the tape views read.
#pragma once

#include <cstdint>

namespace tape_items {
constexpr uint16_t kTime = 143, kPrice = 125, kIndexPrice = 505, kOpen = 126, kReference = 129, kDirection = 179,
                   kTotalVolume = 401, kVolume = 410, kValue = 480, kSecondReference = 101, kName = 2020,
                   kQuarterIncome = 1480;
}  // namespace tape_items
