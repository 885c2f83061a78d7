// The install folder layout: one function per folder kind answers its full path, creating the
// folder on first use and remembering it. Any thread. Paths use '/' and have no trailing
// separator except the root. A folder that exists in another letter case is answered as it is
// spelt on disk; a folder that cannot be made answers empty and is not remembered.
#pragma once

#include "base/core_export.h"

#include <string>

// The install root set by qvSetInstallRoot, or the program folder (its parent when it is named
// Bin); empty when it cannot be determined, and then every kind answers empty and creates nothing.
QV_CORE_API std::string qvGetMainPath();
QV_CORE_API std::string qvGetBinPath();
// Forgets every remembered folder and takes root as the main folder (program folder root/Bin);
// an empty root goes back to finding it from the program's folder. For tests and tools.
QV_CORE_API void qvSetInstallRoot(const std::string& root);
// Changes with every qvSetInstallRoot, so that open logs find their folder again.
QV_CORE_API unsigned qvInstallRootGeneration();

// base, a separator unless base ends with one, and relative without its leading separators.
// An empty base answers empty.
QV_CORE_API std::string qvCombinePath(const std::string& base, const std::string& relative);

// Per-market kinds: market 0 is the kind's own folder, market m its subfolder "%04X".
QV_CORE_API std::string qvGetDBPath(const unsigned char& market);
QV_CORE_API std::string qvGetSysPath(const unsigned char& market);
QV_CORE_API std::string qvGetLogPath(const unsigned char& market);
QV_CORE_API std::string qvGetDatPath(const unsigned char& market);
QV_CORE_API std::string qvGetMemoryPath(const unsigned char& market);
QV_CORE_API std::string qvGetTickPath(const unsigned char& market);
QV_CORE_API std::string qvGetOBOTickPath(const unsigned char& market);
QV_CORE_API std::string qvGetMinFilePath(const unsigned char& market);
QV_CORE_API std::string qvGetTmkFilePath(const unsigned char& market);
QV_CORE_API std::string qvGetHistoryPath(const unsigned char& market);
QV_CORE_API std::string qvGetOrderDetailPath(const unsigned char& market);
QV_CORE_API std::string qvGetSignalPath(const unsigned char& market);
QV_CORE_API std::string qvGetRankPath(const unsigned char& market);
QV_CORE_API std::string qvGetNewsCatIdxPath(const unsigned char& market);
QV_CORE_API std::string qvGetNewsBizIdxPath(const unsigned char& market);
QV_CORE_API std::string qvGetNewsSymIdxPath(const unsigned char& market);
QV_CORE_API std::string qvGetNewsHeadLinePath(const unsigned char& market);
QV_CORE_API std::string qvGetNewsStoryPath(const unsigned char& market);
QV_CORE_API std::string qvGetFileDownloadSysPath(const unsigned char& market);

// Name overloads: the market's folder with a subfolder `name`, created on every call; the
// market's folder when name is empty. A name that is not one plain path component (it may come
// from a server or a user) is refused: the answer is empty and nothing is created.
QV_CORE_API std::string qvGetTickPath(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetOBOTickPath(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetMinFilePath(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetTmkFilePath(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetSignalPath(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetRankPath(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetNewsHeadLinePath(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetNewsStoryPath(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetLogPath(const std::string& name);
QV_CORE_API std::string qvGetUserDocumentPath(const std::string& user_name = std::string());
// The same subfolders spelt as they stand on disk but never made (the market's folder still is):
// the day stores find their files through these, and whoever writes a day's file makes its folder.
QV_CORE_API std::string qvGetTickPathForRead(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetMinFilePathForRead(const unsigned char& market, const std::string& name);
QV_CORE_API std::string qvGetTmkFilePathForRead(const unsigned char& market, const std::string& name);

// The market's history folder with a one-character subfolder for a printable type character
// that can name a folder; the history folder itself for any other character.
QV_CORE_API std::string qvGetHistoryPath(const unsigned char& market, unsigned char type);
// The same folder, spelt as it stands on disk, but never created: readers ask this one so that
// looking for a file makes no folder; whoever writes there asks qvGetHistoryPath first.
QV_CORE_API std::string qvGetHistoryPathForRead(const unsigned char& market, unsigned char type);

QV_CORE_API std::string qvGetInfoPath();
QV_CORE_API std::string qvGetTempPath();
QV_CORE_API std::string qvGetFileDownloadPath();
