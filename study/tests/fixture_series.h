// A price series for the formula tests, read from the text files of study/tests/data (made by
// make_fixture.py there) or built in the test. Values are read as doubles and stored as the
// records' 32-bit floats, as the reference in Python does.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "study_series.h"

// Serves a test's own data through the StudySeries interface. The data sits in public members,
// which Load fills from text files and FromCloses from a list of closes, and which a test may
// change before calculating. The getters for bars, capital and current values return references to
// those members, so a change to a member shows at once and the references last only as long as the
// object. Bars must be in ascending date order, because FindIdxByDate searches them by halving.
class FixtureSeries : public StudySeries {
public:
    std::vector<TABaseData> bars;
    // Stays empty after FromCloses; only Load fills it, from the "_index" file beside the bars.
    std::vector<TABaseData> indexBars;
    TABaseData realTime;
    TAMemoryData memory;
    std::vector<AllvoData> capital;
    // Keeps 100 unless the real-time file has a "unit" line.
    int unit = 100;
    char period = 'D';

    int GetRecCount() const override { return static_cast<int>(bars.size()); }
    const std::vector<TABaseData>& GetBaseDataVec() const override { return bars; }
    const std::vector<TABaseData>& GetMIBaseDataVec() const override { return indexBars; }
    const TABaseData& GetRealTimeData() const override { return realTime; }
    const TAMemoryData& GetMemoryData() const override { return memory; }
    const std::vector<AllvoData>& GetAllvoDataVec() const override { return capital; }
    int GetBaseUnit() const override { return unit; }
    char GetHistoryType() const override { return period; }
    // Mode 0 wants a bar of exactly that date, mode 1 the first bar after it, and any other mode
    // the first bar on or after it; -1 means none. With bars dated 20240101 and 20240103, asking
    // for 20240102 gives -1 in mode 0 and 1 in the others. Where several bars share a date, mode 0
    // gives the first.
    int FindIdxByDate(const qvb::xdate& date, int mode) const override {
        if (!date.isvalid()) {
            return -1;
        }
        const auto less = [](const TABaseData& b, const qvb::xdate& d) { return b.date < d; };
        auto it = std::lower_bound(bars.begin(), bars.end(), date, less);
        if (mode == 1) {
            // upper_bound passes the date first and the bar second, the reverse of lower_bound, so
            // it needs its own comparison.
            it = std::upper_bound(bars.begin(), bars.end(), date,
                                  [](const qvb::xdate& d, const TABaseData& b) { return d < b.date; });
        }
        // The end is tested first, since reading the date through an end iterator is undefined.
        if (it == bars.end() || (mode == 0 && it->date != date)) {
            return -1;
        }
        return static_cast<int>(it - bars.begin());
    }

    static std::vector<TABaseData> ReadBars(const std::string& path) {
        std::vector<TABaseData> out;
        // A file that cannot be opened gives no lines and so an empty vector, without an error.
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::istringstream s(line);
            // Starts at zero, so a line with fewer than twelve numbers leaves the remaining fields
            // 0.
            double v[12] = {};
            for (double& x : v) {
                s >> x;
            }
            TABaseData b;
            // Dates such as 20240101 lie above 2^24, where a float no longer holds every integer;
            // a double holds them exactly.
            b.date = static_cast<uint32_t>(v[0]);
            b.time = static_cast<uint32_t>(v[1]);
            b.open = static_cast<float>(v[2]);
            b.high = static_cast<float>(v[3]);
            b.low = static_cast<float>(v[4]);
            b.close = static_cast<float>(v[5]);
            b.volume = static_cast<float>(v[6]);
            b.amount = static_cast<float>(v[7]);
            b.inamt = static_cast<float>(v[8]);
            b.outamt = static_cast<float>(v[9]);
            b.advance = static_cast<uint32_t>(v[10]);
            b.decline = static_cast<uint32_t>(v[11]);
            out.push_back(b);
        }
        return out;
    }

    // "daily" or "minute": the bars, their index, the capital and the real-time values.
    static FixtureSeries Load(const std::string& folder, const std::string& name) {
        FixtureSeries f;
        f.bars = ReadBars(folder + "/" + name + ".txt");
        f.indexBars = ReadBars(folder + "/" + name + "_index.txt");
        std::ifstream cap(folder + "/capital.txt");
        std::string line;
        while (std::getline(cap, line)) {
            // Blank lines and lines starting with "#" are skipped, as in ReadBars.
            if (!line.empty() && line[0] != '#') {
                std::istringstream s(line);
                double d = 0, v = 0;
                s >> d >> v;
                f.capital.push_back({qvb::xdate(static_cast<uint32_t>(d)), static_cast<float>(v)});
            }
        }
        std::ifstream rt(folder + "/realtime.txt");
        while (std::getline(rt, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::istringstream s(line);
            std::string key, text;
            // The value is first read as text because "period" carries a letter while the other
            // keys carry numbers.
            s >> key >> text;
            const double v = std::strtod(text.c_str(), nullptr);
            const float fv = static_cast<float>(v);
            // The keys are compared one by one, so lines may come in any order, the last of a
            // repeated key wins and an unknown key is ignored.
            if (key == "time") f.realTime.time = static_cast<uint32_t>(v);
            if (key == "open") f.realTime.open = fv;
            if (key == "high") f.realTime.high = fv;
            if (key == "low") f.realTime.low = fv;
            if (key == "close") f.realTime.close = fv;
            if (key == "volume") f.realTime.volume = fv;
            if (key == "amount") f.realTime.amount = fv;
            if (key == "refPrice") f.memory.refPrice = fv;
            if (key == "curVolume") f.memory.curVolume = fv;
            if (key == "item1504") f.memory.item1504 = fv;
            if (key == "unit") f.unit = static_cast<int>(v);
            if (key == "period") f.period = text.empty() ? 'D' : text[0];
        }
        // Comes after realtime.txt is read, because that file is shared by both names and its
        // period must not override the minute one.
        if (name == "minute") {
            f.period = '1';
        }
        return f;
    }

    // Bars with the given closes (open 1 below, high 1 above, low 2 below), dated one day apart.
    static FixtureSeries FromCloses(const std::vector<double>& closes) {
        FixtureSeries f;
        for (size_t i = 0; i < closes.size(); ++i) {
            TABaseData b;
            // The number grows with each bar, which keeps the ascending order FindIdxByDate relies
            // on.
            b.date = 20240101 + static_cast<uint32_t>(i);
            b.close = static_cast<float>(closes[i]);
            // The offset is taken in double and the result then rounded to float: a close of 10
            // gives open 9, high 11 and low 8.
            b.open = static_cast<float>(closes[i] - 1);
            b.high = static_cast<float>(closes[i] + 1);
            b.low = static_cast<float>(closes[i] - 2);
            f.bars.push_back(b);
        }
        return f;
    }
};
