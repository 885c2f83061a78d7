// The formula engine's dialog functions: the study editor (with its password prompt) and the
// formula manager. UI thread only; each runs a modal dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/types.h"
#include "study/calc_export.h"
#include "study/study_info.h"

// Lets the user edit `record` in place; true when the editor closed with OK. A record with a
// password asks for it first: a wrong or cancelled entry gives false and opens nothing. The
// password only locks editing: the study file keeps it behind a single mask byte, which hides it
// from a glance at the file and protects nothing more, so it must never guard anything else.
// Both password boxes mask what is typed and give nothing to the clipboard; the text is compared
// exactly and never logged or shown. Without a
// record the editor opens empty, can test a formula and stores nothing. A non-zero `fixedName`
// keeps the record's name. The study table is never touched: callers store the result.
QV_CALC_API bool TAF_DoStudyEdit(HWND owner, TAStudyInfo* record, long fixedName);

// Runs the formula manager over the groups file `groupFile` (null: QVCalcGroup.xml in the study
// table's folder); true.
QV_CALC_API bool TAF_DoFormulaManager(HWND owner, const char* groupFile, long reserved);

// The editor's text conversions, shared with the tests and the fuzz target.
// Line positions typed as "20;50,,80": ";" reads as ",", empty pieces are skipped and a piece
// that is not a number reads as 0.
QV_CALC_API std::vector<float> ParseStudyLines(const std::string& text);
// "20.00,80.00".
QV_CALC_API std::string FormatStudyLines(const std::vector<float>& lines);
// A decimal integer as the parameter grid holds it; anything else reads as 0.
QV_CALC_API int32_t ParseStudyInt(const std::string& text);
