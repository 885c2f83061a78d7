// Calls into parts of the program not built yet. Each logs "not built yet" once and answers as
// its failure, so the caller takes its existing failure path; the part that builds the callee
// replaces the function here by the real call.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window.h"

// The file-download server's download record (the download library will own it): filled with
// zero before use.
struct tag_FDCDownLoadInfo {
    char serverName[260];
    char localPath[260];
    int callerTag;
    int kind;
    int status;  // 1 done, 2 failed, 3 local copy current, 4 in progress
    int percent;
    long offset;
    long length;  // -1: the whole file
    unsigned char* data;
    void* owner;
    char reserved[8];
};

using FDCAckFunc = void (*)(tag_FDCDownLoadInfo*);

namespace qvterm::pending {

// The file-download server's heartbeat (sent only while that server is connected).
void FDC_SendHeartBeat();

// The file-download server's logon texts and the one acknowledgement callback.
void FDC_SetServerInfo(const std::string& product, const std::string& user, const std::string& password,
                       FDCAckFunc ack);
// Adds (once) or removes an acknowledgement callback.
void FDC_ResetAckFunc(FDCAckFunc& ack, bool add);
// A new session with the file-download server; false when it failed.
bool FDC_LogonToServer();
// Downloads one file on the calling thread; false when it failed.
bool FDC_DownLoadOneFile(tag_FDCDownLoadInfo* record);
// The modal download dialog over the records; 1 when every download succeeded.
int DT_ShowFileDownloadDialog(HWND parent, std::vector<tag_FDCDownLoadInfo>& records);

}  // namespace qvterm::pending
