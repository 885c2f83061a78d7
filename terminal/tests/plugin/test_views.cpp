// A view library for the terminal's tests: GetBaseViewPointer makes recording views under the
// names the tests use (and under the chart names the frame's keys switch between), with or without
// a suffix, a line view whose chart type and parallel-line answer the test sets, a view whose
// window refuses to be made, and the plain base view a library gives for a name it does not
// serve. Every view logs what reaches it into one process-wide list the tests read back through
// the C functions below.
#include <string>

#include "base/symbol_info.h"
#include "pane/base_view.h"

#define QV_TEST_VIEWS_API extern "C" __attribute__((visibility("default")))

namespace {

std::string g_log;
int g_chartType = CHART_KLINE;
int g_parallel = 0;
int g_lineStatus = DRAWSTATUS_IDLE;
int g_lineType = DRAWLINE_NONE;

void Log(const CQVBaseView* view, const std::string& what) {
    g_log += view->GetClassName() + " " + what + "\n";
}

std::string SenderText(const CQVBaseView* self, const CView* sender) {
    if (!sender)
        return "null";
    if (sender == self)
        return "self";
    // Compared, never followed: the frame signs its records as the views do.
    return reinterpret_cast<const CWnd*>(sender) == self->GetTopLevelParent() ? "frame" : "other";
}

class CTestRecordView : public CQVBaseView {
public:
    ~CTestRecordView() override { Log(this, "destroyed"); }
    void ShowView(bool show) override {
        Log(this, std::string("ShowView ") + (show ? "1" : "0") + " " + GetLayoutName());
        CQVBaseView::ShowView(show);
    }
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override {
        Log(this, "ChangeSymbol " + std::to_string(symbol.service_id) + ":" + symbol.symbol_id + " " +
                      SenderText(this, sender));
    }
    void ChangeParam(const CView* sender, const CQVParamSet& params) override {
        Log(this, "ChangeParam " + std::to_string(params.GetCount()) + " " + SenderText(this, sender));
    }
};

class CTestLineView : public CTestRecordView {
public:
    DrawLineStatus GetDrawLineStatus() override { return static_cast<DrawLineStatus>(g_lineStatus); }
    DrawLineType GetDrawLineType() override { return static_cast<DrawLineType>(g_lineType); }
    void vChangeDrawLineStatus(const DrawLineStatus& status) override {
        g_lineStatus = status;
        Log(this, "status " + std::to_string(status));
    }
    void ChangeDrawLineType(const DrawLineType& type) override {
        g_lineType = type;
        Log(this, "type " + std::to_string(type));
    }
    void DeleteSelectLine() override { Log(this, "DeleteSelectLine"); }
    void RemoveAllDrawLine() override { Log(this, "RemoveAllDrawLine"); }
    BOOL IsEnableLineParallel() override { return g_parallel; }
    ChartType GetViewType() override { return static_cast<ChartType>(g_chartType); }
};

class CTestRefusingView : public CQVBaseView {
public:
    int OnCreate(CREATESTRUCT*) override { return -1; }
};

}  // namespace

QV_TEST_VIEWS_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    static const char* const kRecording[] = {"CTestRecordView", "CQVChart", "CQVMinute", "CQVMulTAView",
                                             "CQVMulTimeView", "CTestSingleView"};
    // A recording view also answers to its name with a suffix, as the plug-ins' views do.
    const std::string kind = className.substr(0, className.find('.'));
    for (const char* name : kRecording)
        if (kind == name)
            return new CTestRecordView;
    if (className == "CTestPlainView")
        return new CQVBaseView;  // what a library gives for a name it does not serve
    if (className == "CTestLineView")
        return new CTestLineView;
    if (className == "CTestRefusingView")
        return new CTestRefusingView;
    return nullptr;
}

// The log since the last clear, one "<class name> <what>" line per call.
QV_TEST_VIEWS_API const char* TestViews_Log() {
    return g_log.c_str();
}

QV_TEST_VIEWS_API void TestViews_ClearLog() {
    g_log.clear();
}

// What every line view answers from now on, and the line tool's state they share.
QV_TEST_VIEWS_API void TestViews_SetLine(int chartType, int parallel, int status, int type) {
    g_chartType = chartType;
    g_parallel = parallel;
    g_lineStatus = status;
    g_lineType = type;
}

QV_TEST_VIEWS_API void TestViews_GetLine(int* status, int* type) {
    *status = g_lineStatus;
    *type = g_lineType;
}
