// CF10Fetcher: the company view's transfers. One worker thread per view runs the file-download
// client's calls in order, so the UI thread never waits for the server; each report of a transfer
// goes back to the view as WM_USER+100 with an owned tagF10DownloadAck. Made, told and destroyed
// on the UI thread; its destructor cancels the transfer and joins the worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "download/fetch/fdc_api.h"
#include "platform/sys/thread.h"
#include "platform/ui/window.h"

// One report of a transfer, owned by the view it is posted to.
struct tagF10DownloadAck {
    tag_FDCDownLoadInfo info{};  // data is always null: the bytes are in `bytes`
    std::string bytes;
    uint32_t round = 0;    // the view's request round it answers; older rounds are dropped
    bool missing = false;  // the server has no such file
};

constexpr UINT WM_F10_DOWNLOAD_ACK = WM_USER + 100;

// True when the client's last error says the server lists no such file.
bool F10IsMissingFileError(const std::string& text);
// A downloaded topic index fit to replace the local one: whole records for its count, every
// range one the server may be asked for.
bool F10IndexAcceptable(std::string_view bytes);

class CF10Fetcher {
public:
    explicit CF10Fetcher(HWND view);
    // Cancels, ends the worker and joins it. A worker that does not end in time is logged and
    // left to end on its own: it keeps its state, and its reports no longer reach any view.
    ~CF10Fetcher();
    CF10Fetcher(const CF10Fetcher&) = delete;
    CF10Fetcher& operator=(const CF10Fetcher&) = delete;

    // Queues one download for the round. An index (tag2 0) is fetched beside its place (".new")
    // and moves in only when it reads as an index.
    void Fetch(const tag_FDCDownLoadInfo& record, uint32_t round);
    // Queues a logout and logon of the client.
    void Relogon();
    // Drops what is queued and stops the transfer this worker runs, if any.
    void Cancel();

    // The client's callback: posts a copy of each report of this process's company views.
    static void Ack(tag_FDCDownLoadInfo* record);

    struct State;

private:
    std::shared_ptr<State> m_state;
    qvp::Thread m_thread;
};
