// Column sets of the quote board: the "QuoteView" strings of item numbers and widths, read when
// a list is built and written back when the view closes or changes its caption.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tagQuoteColumnDef {
    uint16_t item = 0;        // 0 = the row-number column
    int width = 70;           // pixels
    unsigned short format = 1;  // 0 left (row number and code), 1 right
};

// "0,1018:80,abc,126": pieces split at ","; empty pieces skipped; text that is not a number gives
// item 0, a piece without ":" width 70.
std::vector<tagQuoteColumnDef> ParseQuoteColumnSet(const std::string& set);

// Item and width of each column in display order, as "%d:%d" joined by ",".
std::string FormatQuoteColumnSet(const std::vector<tagQuoteColumnDef>& columns);

// Name of the shipped column set for a caption without a set of its own.
std::string DefaultQuoteColumnSetName(const std::string& caption);
