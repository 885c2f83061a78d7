// The texts of the information bar's index quote: price, change, change percent and amount as the
// cell shows them. No drawing here, so tables of values test it.
#pragma once

#include <string>

#include "views/ticker/ticker_export.h"

namespace qvticker {

// The values of one index as the quote memory gives them.
struct IndexQuote {
    std::string name;
    double price = 0;
    double change = 0;
    double changePercent = 0;
    double amount = 0;
};

// -1, 0 or 1 by the sign of the change: the colour of price, change and percent follows it.
QV_TICKER_API int ChangeSign(const IndexQuote& quote);
QV_TICKER_API std::string PriceText(const IndexQuote& quote, int decimals);
// "▲" before a rise, "▼" before the size of a fall.
QV_TICKER_API std::string ChangeText(const IndexQuote& quote, int decimals);
QV_TICKER_API std::string PercentText(const IndexQuote& quote);
// In units of 10,000 ("万") strictly between 10,000 and 100,000,000, of 100,000,000 ("亿") above
// that, else as it stands.
QV_TICKER_API std::string AmountText(double amount);

}  // namespace qvticker
