// Texts of the index quote cell.
#include "views/ticker/index_quote_text.h"

#include <cmath>
#include <cstdio>

namespace qvticker {

namespace {

// Turns the numbers of an index quote into the short texts its cell draws. The functions keep no
// state, and each formats into a 64-byte buffer that snprintf cuts off rather than overruns.
// ChangeSign decides on the unrounded change, so a change of 0.001 at two decimals still reads
// "▲0.00".
std::string Format(const char* format, int decimals, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, decimals, value);
    return text;
}

}  // namespace

int ChangeSign(const IndexQuote& quote) {
    return quote.change > 0 ? 1 : quote.change < 0 ? -1 : 0;
}

// Padded on the left to five characters: 9.5 at two decimals becomes " 9.50".
std::string PriceText(const IndexQuote& quote, int decimals) {
    return Format("%5.*f", decimals, quote.price);
}

std::string ChangeText(const IndexQuote& quote, int decimals) {
    switch (ChangeSign(quote)) {
    case 1:
        return Format("▲%.*f", decimals, quote.change);
    case -1:
        // The arrow stands for the minus sign: -3.456 at two decimals gives "▼3.46".
        return Format("▼%.*f", decimals, std::fabs(quote.change));
    default:
        return Format("%.*f", decimals, quote.change);
    }
}

std::string PercentText(const IndexQuote& quote) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", quote.changePercent);
    return text;
}

// 25000 gives "2.50万" and 250000000 gives "2.50亿".
std::string AmountText(double amount) {
    char text[64];
    if (amount > 10000 && amount < 100000000)
        std::snprintf(text, sizeof text, "%.2f万", amount / 10000);
    else if (amount > 100000000)
        std::snprintf(text, sizeof text, "%.2f亿", amount / 100000000);
    else
        std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

}  // namespace qvticker
