// The FDC_ functions: the only way other deliverables reach the file-download server (the main
// program's logon worker, the company view, the download tools). They run on worker threads, one
// transfer at a time across the process; FDC_StopDownLoadCurrentFile may come from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/fetch/fetch_export.h"

// One file to fetch, filled by the caller (zero it first).
struct tag_FDCDownLoadInfo {
    char serverName[260];  // the name the server knows the file by
    char localPath[260];   // where it ends up: inside the install root (relative: from Bin)
    int32_t tag1;          // the caller's own (1 the main program, 2 the quote board)
    int32_t tag2;          // the caller's own (a file kind, a slot)
    int32_t status;        // FDC_STATUS_*
    uint8_t percent;       // whole percentage of the data received
    int32_t offset;        // first byte to fetch
    int32_t length;        // bytes to fetch; -1 the whole file
    unsigned char* data;   // ranged and compressed downloads: the bytes, valid during the callbacks
    void* owner;           // the caller's, carried unchanged
};

enum : int32_t {
    FDC_STATUS_DONE = 1,
    FDC_STATUS_FAILED = 2,
    FDC_STATUS_CURRENT = 3,  // the local copy was already the server's; nothing fetched
    FDC_STATUS_LOADING = 4,
};

// One entry of a file list.
struct tag_FDCFileInfo {
    std::string name;  // GBK
    int32_t number = 0;
    int32_t size = 0;
    uint32_t timeLow = 0;  // the last-write time as a FILETIME, low and high words
    uint32_t timeHigh = 0;
};

// Called for every record any caller downloads (a copy: the caller's record is never written);
// runs on the downloading thread, inside FDC_DownLoadOneFile. It may log out and on again.
using FDCAckFunc = void (*)(tag_FDCDownLoadInfo*);

// Keeps the logon texts (sent joined by ':'), and makes ack the only callback.
QV_FETCH_API void FDC_SetServerInfo(const std::string& a, const std::string& b, const std::string& c, FDCAckFunc& ack);
QV_FETCH_API bool FDC_LogonToServer();
QV_FETCH_API std::string FDC_GetLastError();
// True when the file is in place or already current.
QV_FETCH_API bool FDC_DownLoadOneFile(tag_FDCDownLoadInfo* record);
QV_FETCH_API bool FDC_LogoutFromServer();
// out is filled only on success, entries in the server's order.
QV_FETCH_API bool FDC_bGetFileList(std::vector<tag_FDCFileInfo>& out, const std::string& name);
// add: appended unless present; otherwise the first equal entry is removed.
QV_FETCH_API void FDC_ResetAckFunc(FDCAckFunc& ack, bool add);
// Skipped while another thread transfers.
QV_FETCH_API void FDC_SendHeartBeat();
QV_FETCH_API void FDC_StopDownLoadCurrentFile();
QV_FETCH_API bool FDC_bConnected2Server();
