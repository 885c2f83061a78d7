// Scheme file text for the layout benchmarks: grids of one view class in splitter tables of a
// given size.
#pragma once

#include <string>

namespace qvbench {

inline std::string SchemeGrid(int r, int c, const std::string& inner) {
    return "<Grid Row=\"" + std::to_string(r) + "\" Col=\"" + std::to_string(c) +
           "\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\">" + inner + "</Grid>";
}

inline std::string SchemeView(const std::string& className) {
    return "<View Name=\"" + className + "\"/>";
}

// A table whose rectangle is 0, 0, right, bottom.
inline std::string SchemeSplitter(int rows, int cols, const std::string& grids, int right, int bottom) {
    return "<Splitter Rows=\"" + std::to_string(rows) + "\" Cols=\"" + std::to_string(cols) + "\" L=\"0\" T=\"0\" R=\"" +
           std::to_string(right) + "\" B=\"" + std::to_string(bottom) + "\">" + grids + "</Splitter>";
}

// rows x cols cells, each holding view.
inline std::string SchemeTable(int rows, int cols, const std::string& view, int right, int bottom) {
    std::string grids;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            grids += SchemeGrid(i, j, view);
    return SchemeSplitter(rows, cols, grids, right, bottom);
}

// Nine cells: one view beside two 2 x 2 tables.
inline std::string SchemeNested(const std::string& view, int right, int bottom) {
    return SchemeSplitter(1, 3,
                          SchemeGrid(0, 0, view) + SchemeGrid(0, 1, SchemeTable(2, 2, view, right, bottom)) +
                              SchemeGrid(0, 2, SchemeTable(2, 2, view, right, bottom)),
                          right, bottom);
}

}  // namespace qvbench
