// CTVIndicator: the built-in lower-pane indicators of an intraday chart (volume ratio, bid and
// ask volume, fund share, long/short, advancers and decliners, net inflow, and MACD), computed
// from the minutes of a CTVData. Owned by one painter, which draws its lines. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "minute/minute_export.h"

class CTVData;

// One drawn line: kind 1 a line, 10 sticks from zero coloured by sign, 23 self-scaled sticks
// coloured by sign. Colours are indexes of the chart colour table; sticks take the first for
// values above 0 and the second otherwise.
struct TVIndicatorLine {
    std::string label;
    int kind = 1;
    int series = 0;
    int seriesCount = 1;
    std::vector<int> colours;
};

class QV_MINUTE_API CTVIndicator {
public:
    // 0 no indicator, 1 MACD, 2 volume ratio, 3 bid and ask, 4 long/short, 5 advancers and
    // decliners, 6 fund share, 7 net inflow.
    void SetType(int type);
    // Over today's minutes of the model (types 6 and 7 over shownDays days). Nothing changes
    // but the computed flag before today's first minute.
    void Compute(const CTVData& model, int shownDays);

    int GetType() const { return type; }
    const std::string& GetName() const { return name; }
    const std::vector<int>& GetParams() const { return params; }
    const std::vector<TVIndicatorLine>& GetLines() const { return lines; }
    const std::vector<double>& GetValues() const { return values; }
    // Value i of series s.
    double Value(int s, int i) const { return values[static_cast<size_t>(s) * valuesPerSeries + i]; }
    int GetValuesPerSeries() const { return valuesPerSeries; }
    bool IsComputed() const { return computed; }
    double GetMaximum() const { return maximum; }
    double GetMinimum() const { return minimum; }
    bool IsMultiDay() const { return multiDay; }
    const std::vector<double>& GetLevels() const { return levels; }

private:
    void FillMacd(const CTVData& model);
    void FillVolumeRatio(const CTVData& model);
    void FillBidAsk(const CTVData& model);
    void FillLongShort(const CTVData& model);
    void FillAdvancers(const CTVData& model);
    void FillDays(const CTVData& model, int shownDays);
    void ComputeRange();
    void ComputeLevels();
    double& At(int s, int i) { return values[static_cast<size_t>(s) * valuesPerSeries + i]; }

    int type = 0;
    std::string name;
    std::vector<TVIndicatorLine> lines;
    std::vector<int> params;
    int seriesCount = 0;
    int valuesPerSeries = 0;
    std::vector<double> values;
    bool computed = false;
    double maximum = 1.0;
    double minimum = -1.0;
    bool multiDay = false;
    std::vector<double> levels;
};
