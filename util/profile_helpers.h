// Small settings of the Sys folder (the per-user record and date in Guest.ini, Version.ini,
// signal names) and text helpers shared by the UI deliverables.
#pragma once

#include "util/util_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The per-user record, stored as 16 bytes in Guest.ini [USER_CONFIG] CONFIG; its natural
// layout has no padding.
struct QV_UTIL_API _tag_UserConfig {
    int32_t multiViewCols = 2;  // columns of the multi-symbol view grid
    int32_t multiViewRows = 3;  // rows of the multi-symbol view grid
    uint8_t unusedFlag = 1;     // read by nothing
    uint8_t aSharesOnly = 1;    // download-all-history takes only Shanghai/Shenzhen A shares
    uint8_t reserved[2] = {0, 0};
    int32_t bigTradeVolume = 500;  // large-trade threshold of the trade views
};
static_assert(sizeof(_tag_UserConfig) == 16 && offsetof(_tag_UserConfig, bigTradeVolume) == 12,
              "the stored record is 16 bytes");

enum PRODUCT_ID : int32_t { PRODUCT_ID_NONE = 0 };

// The process-wide record, read from Guest.ini on first use and written back when QVUtil is
// unloaded, if it changed. Callers change it in place on the UI thread.
QV_UTIL_API _tag_UserConfig& QV_GetUserConfig();
// Writes the record now; false when Guest.ini cannot be written.
QV_UTIL_API bool QV_SaveUserConfig();

QV_UTIL_API unsigned long QV_GetLastSaveAllKLineDate();
QV_UTIL_API void QV_SetLastSaveAllKLineDate(unsigned long date);
QV_UTIL_API std::string QV_GetClientVersion();
// A non-zero value is remembered; 0 is read again on every call.
QV_UTIL_API PRODUCT_ID QV_GetProductID();
QV_UTIL_API std::string QV_GetProductName();
// The name of signal id under key in signal.ini [ID_NAME], else "信号%d". Each key's line is
// read once per process.
QV_UTIL_API std::string QV_GetSignalName(const std::string& key, const uint8_t& id);

QV_UTIL_API void QV_GetBaseUnitBySectionID(const uint8_t& service, const uint8_t& section, int& decimals, int& volumeUnit,
                               const std::string& code);
// strtol of the whole text in base 16 ("0x"), 8 (leading "0") or 10; allDigits tells whether
// every character after the prefix is a decimal digit.
QV_UTIL_API int QV_StringToInt(const std::string& text, int* allDigits);
// Pieces between any of the delimiter characters; empty pieces dropped.
QV_UTIL_API std::vector<std::string> QV_StringSplitWith(const std::string& text, const std::string& delimiters);
