// QVCalc's module handle, under which its dialog templates and the tree images are registered,
// and the resource and control ids of its dialogs.
#pragma once

#include "platform/gfx/types.h"

HINSTANCE CalcModuleHandle();

enum : unsigned {
    IDD_FORMULA_MANAGER = 4000,
    IDB_FORMULA_TREE = 4002,
    IDD_STUDY_EDIT = 4003,
    IDD_PASSWORD = 4005,
};

// The study editor's controls.
enum : int {
    IDC_STUDY_NAME = 4003,
    IDC_STUDY_DESCRIPTION = 4004,
    IDC_STUDY_HAS_PASSWORD = 4005,
    IDC_STUDY_PASSWORD = 4006,
    IDC_STUDY_FORMULA = 4007,
    IDC_STUDY_AXIS_LINES = 4009,
    IDC_STUDY_CRITICAL_LINES = 4010,
    IDC_STUDY_OVERLAY = 4011,
    IDC_STUDY_PLACEMENT = 4012,
    IDC_STUDY_IMPORT = 4013,
    IDC_STUDY_INSERT_FUNCTION = 4014,
    IDC_STUDY_TEST = 4015,
    IDC_STUDY_PARAMS = 4016,
    // The labels of the lists and line boxes, hidden with them for a screening formula.
    IDC_STUDY_PLACEMENT_LABEL = 4017,
    IDC_STUDY_OVERLAY_LABEL = 4018,
    IDC_STUDY_AXIS_LABEL = 4019,
    IDC_STUDY_CRITICAL_LABEL = 4020,
    IDC_PASSWORD_TEXT = 4023,
};

// The formula manager's controls.
enum : int {
    IDC_MANAGER_TREE = 4000,
    IDC_MANAGER_TAB = 4001,
    IDC_MANAGER_NEW = 3,
    IDC_MANAGER_DELETE = 4,
    IDC_MANAGER_EDIT = 5,
};
