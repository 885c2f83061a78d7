// The price-volume table of one day: one row per distinct trade price, highest first, with the
// volume traded there and the part of it bought actively; the ticks already folded in; the
// first row shown and follow mode. Also the texts and bar widths the table draws. No drawing;
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CQVPriceVolumeRows {
public:
    struct tagRow {
        float price = 0;
        float volume = 0;
        float buyVolume = 0;  // volume of ticks marked as buys
    };

    void Clear();
    // Adds one tick; true when its price made a new row (the rows are then unsorted until Sort).
    // A tick whose price or volume is not finite is left out.
    bool Fold(float price, float volume, uint8_t direction);
    // Orders the rows by price, highest first, and keeps the newest rows in view in follow mode.
    void Sort(int pageSize);

    const std::vector<tagRow>& Rows() const { return m_rows; }
    float Largest() const { return m_largest; }
    int Count() const { return static_cast<int>(m_rows.size()); }

    // Ticks of the day already folded in.
    int processed = 0;
    int firstRow = 0;
    bool follow = true;

    // Each answers whether the shown rows moved.
    bool PageUp(int pageSize);
    bool PageDown(int pageSize);
    // After a resize: the last page in follow mode.
    void Resized(int pageSize);

private:
    std::vector<tagRow> m_rows;
    std::map<float, int> m_index;  // row of each price; prices compared exactly as read
    float m_largest = 0;
};

// "%.1f亿" above 1e9, "%.1f万" above 1e5, else "%.0f".
std::string PriceVolumeText(double volume);
// The share of volume bought actively in percent, "%.2f"; "0.00" without volume.
std::string BuyRatioText(double buyVolume, double volume);
// The bar of volume within span pixels, largest filling it all: at least 1 pixel, never past
// span (a bad or huge value saturates).
int PriceVolumeBar(int span, double volume, double largest);
