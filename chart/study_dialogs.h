// The chart's study dialogs: the study picker over the study groups file (CSelectStudyDlg), the
// parameter dialog of a pane's study (CChangeStudyParamDlg) and the usage-note viewer
// (CStudyUsageDlg). What they show is built by window-free functions the tests call. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_export.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "study/study_info.h"

// One item of the picker's tree: a group (data = its type number) or a study (data 0).
struct StudyPickItem {
    std::string text;
    int image = 0;
    uintptr_t data = 0;
    std::vector<StudyPickItem> children;
};

// The deepest group level the picker fills.
inline constexpr int kMaxPickDepth = 32;

// The tree below "configuration"/rootNode of the groups file, listing only studies whose
// placement holds every bit of placeMask; empty for a missing or unreadable file.
QV_CHART_API std::vector<StudyPickItem> StudyPickTree(const std::string& groupFile, const std::string& rootNode,
                                                      int placeMask);
// The name of a study item's text (up to the first space).
QV_CHART_API std::string StudyNameOfItem(const std::string& text);
// The usage note of a study from TAStudyUsage.ini of the study folder, every line ended by CR LF;
// "此指标无用法注释" when there is none.
QV_CHART_API std::string StudyUsageText(const std::string& study);

class QV_CHART_API CSelectStudyDlg : public CDialog {
public:
    explicit CSelectStudyDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    std::string selectedName;
    std::string groupFile;
    std::string rootNode;
    int32_t placeMask = 0;
    CImageList imageList;
    CTreeCtrl tree;

private:
    void Fill(const std::vector<StudyPickItem>& items, HTREEITEM parent);
    // The selected study's name; empty for a group or nothing.
    std::string SelectedStudy() const;
};

class QV_CHART_API CChangeStudyParamDlg : public CDialog {
public:
    CChangeStudyParamDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    const TAStudyInfo* studyInfo = nullptr;  // borrowed
    std::vector<int32_t> values;

    // Label, edit and spin ids of row r (0 to 9).
    static int LabelId(int r);
    static int EditId(int r);
    static int SpinId(int r);
    // One spin step of row r's value: up adds 1, down takes 1, held within the parameter's range.
    static int32_t StepValue(const TAStudyInfo* info, int row, int32_t value, bool up);
};

class QV_CHART_API CStudyUsageDlg : public CDialog {
public:
    CStudyUsageDlg();
    BOOL OnInitDialog() override;

    std::string text;
    std::string studyName;
};
