// Signal, rank and trade-signal ids come from server headers and callers and become file names:
// only plain names make a store, and each market keeps a bounded number of stores of each kind.
#pragma once

#include <string>

#include "feed/feed_export.h"

// 1 to 32 bytes of letters, digits, '_', '^', '.' and '-', and neither "." nor "..".
QV_FEED_API bool DMIsValidListId(const std::string& id);
// How many stores of one kind (signal, rank, trade signal) one market may hold: QVDM.INI
// [COMMON] LIST_STORES_MAX (256 when absent or not positive).
QV_FEED_API unsigned DMListStoreCap();
