// Price-volume rows.
#include "views/tape/price_volume_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Folds ticks into one row per price and keeps the scroll position over those rows. Fold finds the
// row through an index of positions; a new price is appended at the end, so Sort has to run before
// the rows are shown in order. Follow mode holds the last page in view until the user pages up.
// The free functions turn volumes into texts and bar widths.
void CQVPriceVolumeRows::Clear() {
    m_rows.clear();
    m_index.clear();
    m_largest = 0;
    processed = 0;
    firstRow = 0;
    follow = true;
}

bool CQVPriceVolumeRows::Fold(float price, float volume, uint8_t direction) {
    // One such value from the server would spoil its row, or every bar, for the rest of the day.
    if (!std::isfinite(price) || !std::isfinite(volume))
        return false;
    auto found = m_index.find(price);
    const bool added = found == m_index.end();
    if (added) {
        m_rows.push_back(tagRow{price, 0, 0});
        found = m_index.emplace(price, static_cast<int>(m_rows.size()) - 1).first;
    }
    tagRow& row = m_rows[static_cast<size_t>(found->second)];
    row.volume += volume;
    // Volumes build up, so comparing just the row that changed is enough to keep the maximum.
    if (row.volume > m_largest)
        m_largest = row.volume;
    if (direction == 1)
        row.buyVolume += volume;
    return added;
}

void CQVPriceVolumeRows::Sort(int pageSize) {
    std::sort(m_rows.begin(), m_rows.end(), [](const tagRow& a, const tagRow& b) { return a.price > b.price; });
    // Sorting moves rows, so the stored positions are stale and the next Fold would add to the
    // wrong row without this rebuild.
    m_index.clear();
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_index.emplace(m_rows[i].price, static_cast<int>(i));
    // With 25 rows, a page of 10 and firstRow 0, the view moves to row 15; it stays put while the
    // last row is already in view.
    if (follow && firstRow + pageSize < Count())
        firstRow = Count() - pageSize;
}

bool CQVPriceVolumeRows::PageUp(int pageSize) {
    if (pageSize >= Count())
        return false;
    firstRow = std::max(0, firstRow - pageSize);
    follow = false;
    return true;
}

// With 25 rows, a page of 10 and firstRow 10, the step to 20 passes the last start of 15, so it
// stops there and follow mode resumes.
bool CQVPriceVolumeRows::PageDown(int pageSize) {
    if (follow)
        return false;
    const int last = std::max(0, Count() - pageSize);
    firstRow += pageSize;
    if (firstRow >= last) {
        firstRow = last;
        follow = true;
    }
    return true;
}

void CQVPriceVolumeRows::Resized(int pageSize) {
    if (follow && pageSize > 0)
        firstRow = std::max(0, Count() - pageSize);
}

std::string PriceVolumeText(double volume) {
    char text[64];
    // The limits are exclusive: 100000 is written in full, 250000 becomes 25.0万.
    if (volume > 1000000000.0)
        std::snprintf(text, sizeof text, "%.1f亿", volume / 100000000.0);
    else if (volume > 100000.0)
        std::snprintf(text, sizeof text, "%.1f万", volume / 10000.0);
    else
        std::snprintf(text, sizeof text, "%.0f", volume);
    return text;
}

std::string BuyRatioText(double buyVolume, double volume) {
    if (!(volume > 0))
        return "0.00";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", buyVolume * 100 / volume);
    return text;
}

int PriceVolumeBar(int span, double volume, double largest) {
    if (span <= 0)
        return 1;
    const double share = largest > 0 ? volume / largest : 0;
    if (!(share >= 0))  // NaN or negative
        return 1;
    const double width = std::trunc(span * share);
    // Compared as a double before the cast, since a huge width would not fit an int. With span 60,
    // a quarter of the largest gives 15 pixels, and a share of 0.001 is raised from 0 to 1.
    return width >= span ? span : std::max(1, static_cast<int>(width));
}
