// The painter's drawing fixture: a memory DC over a bitmap, pixel probes, review pictures under
// <build>/artifacts/, and models from the feed laid out and scaled as a view does.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "minute/tests/minute_fixture.h"
#include "minute/tv_chart.h"
#include "minute/tv_colors.h"
#include "platform/gfx/gdi.h"

namespace minutetest {

// Reference 10.00, opened at 9.95.
inline const Row kDrawQuote = {{129, 10.00}, {126, 9.95}, {130, 10.23}, {131, 9.90}, {132, 11.00}, {133, 9.00},
                               {446, 48000}, {125, 10.04}, {184, 0.04}, {185, 0.40}};

// A bitmap with a DC over it, as a view's memory DC.
struct Picture {
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    int width, height;
    Picture(int w, int h) : width(w), height(h) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(w, h, 1, 32, nullptr);
        old = dc.SelectObject(&bitmap);
    }
    ~Picture() { dc.SelectObject(old); }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
    // Whether any pixel of the rectangle has the colour.
    bool Has(const CRect& r, COLORREF colour) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (At(x, y) == colour)
                    return true;
        return false;
    }
    int Count(int x, int top, int bottom, COLORREF colour) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            n += At(x, y) == colour ? 1 : 0;
        return n;
    }
    void Save(const std::string& name) {
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        if (build == nullptr)
            return;
        const std::string folder = std::string(build) + "/artifacts";
        mkdir(folder.c_str(), 0755);
        dc.SelectObject(old);
        EXPECT_TRUE(qvp::SaveBitmapPng(bitmap, folder + "/" + name)) << name;
        old = dc.SelectObject(&bitmap);
    }
};

class MinuteDraw : public MinuteFeed {
protected:
    void SetUp() override {
        MinuteFeed::SetUp();
        TV_ResetColors();
    }
    // The painter over the model with `shown` days, laid out and scaled as a view does.
    void Prepare(CTVChart& chart, CTVData& model, int shown, const CRect& rect) {
        chart.model = &model;
        chart.days = shown;
        chart.Layout(rect);
        chart.CalcScales(shown);
    }
    // The model's chart of `shown` days with the volume pane and no lower pane, painted into the
    // picture.
    void PaintPlain(CTVChart& chart, CTVData& model, Picture& pic, int shown = 1) {
        chart.lowerIndex = 0;
        Prepare(chart, model, shown, CRect(0, 0, pic.width, pic.height));
        chart.Draw(pic.dc);
    }
    // The column of minute i of the day in column a (0 = leftmost), as the lines step.
    static int MinuteX(const CTVChart& chart, int a, int i) {
        double x = static_cast<int>(chart.price.left + a * chart.dayWidth);
        for (int k = 0; k <= i; ++k)
            x += chart.minuteWidth;
        return static_cast<int>(x);
    }
};

}  // namespace minutetest
