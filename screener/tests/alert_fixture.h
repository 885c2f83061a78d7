// The alert tests' world: the screening world on its market day (the peer, the feed logged on, the
// stocks' daily history), a settings store holding the key "Alert", a sink that records fired
// alerts from any thread, quote records built from (item, value) tables and dispatched as the
// main frame's pump does, and a top window that takes the symbols the alert window posts.
#pragma once

#include "screener/tests/screener_fixture.h"

#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "base/item_rw.h"
#include "base/record_info.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/messages/quote_messages.h"
#include "platform/controls/common_dialogs.h"
#include "platform/controls/dialog.h"
#include "platform/sound/sound.h"
#include "platform/sys/path.h"
#include "platform/sys/wall_time.h"
#include "screener/alert.h"
#include "screener/alert_dlg.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"
#include "util/settings_tree.h"

namespace alerttest {

using screentest::kShanghai;
using screentest::kShenzhen;
using Quote = std::vector<std::pair<uint16_t, double>>;

// What a sink heard; filled on the UI thread and on the engine's worker.
struct Heard {
    std::mutex lock;
    std::vector<tagAlertResult> results;

    std::vector<tagAlertResult> Take() {
        std::lock_guard hold(lock);
        return results;
    }
    std::vector<int> Kinds() {
        std::vector<int> kinds;
        for (const tagAlertResult& r : Take())
            kinds.push_back(r.kind);
        return kinds;
    }
};

class RecordingSink : public CQVBaseAlertResult {
public:
    explicit RecordingSink(std::shared_ptr<Heard> heard) : m_Heard(std::move(heard)) {}
    void OnAlert(const tagAlertResult& result) override {
        std::lock_guard hold(m_Heard->lock);
        m_Heard->results.push_back(result);
    }

private:
    std::shared_ptr<Heard> m_Heard;
};

// One record per symbol of the items in the table's order.
inline qvb::recordset QuoteRecords(const std::vector<Quote>& rows) {
    std::vector<uint16_t> items;
    for (const auto& [item, value] : rows.front())
        items.push_back(item);
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(static_cast<unsigned>(rows.size()));
    set.set_reccount(static_cast<unsigned>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        set.set_record_blank(static_cast<int>(r));
        for (const auto& [item, value] : rows[r]) {
            CItemInfo info{};
            layout.GetItemInfoByItemno(item, info);
            CItemWriter writer(const_cast<uint8_t*>(set.get_record(static_cast<int>(r))) + info.offset, info.type,
                               info.length, 2);
            writer.Write(value);
        }
    }
    return set;
}

template <class Message>
std::string Body(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

// A top window that takes the symbol changes the alert window posts and frees their records.
class CSymbolTop : public CWnd {
public:
    bool Make() {
        return CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0) != FALSE;
    }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == QVRWM_CHANGE_SYMBOL) {
            std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
            if (record)
                senders.push_back(record->sender);
            for (int i = 0; record && i < record->params.GetCount(); ++i) {
                const CQVParam* p = record->params.GetParam(i);
                if (p && p->GetType() == QVPT_SYMBOL)
                    symbols.push_back(static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(p)->m_value);
            }
            return 0;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
    std::vector<CSymbolInfo> symbols;
    std::vector<const CView*> senders;  // of each record, compared only
};

class AlertPeer : public screentest::ScreenerDay {
protected:
    void SetUp() override {
        screentest::ScreenerDay::SetUp();
        if (HasFatalFailure())
            return;
        QVS_Init(&store_);
        alert_key_ = QVS_CreateRootKey("Alert");
        qvp::RecordSounds(true);
        qvp::ClearRecordedSounds();
    }
    void TearDown() override {
        QVS_Init(nullptr);
        screentest::ScreenerDay::TearDown();
    }

    static CSymbolInfo Stock(int k) { return screentest::Stocks()[static_cast<size_t>(k - 1)]; }
    static std::string PVFile() { return QV_GetSysPath(0) + "/StockPVAlert.bin"; }
    static std::string FormulaFile() { return QV_GetSysPath(0) + "/StockFAlert.bin"; }

    // The engine's quote check over these symbols' records, dispatched as the pump does.
    static void DispatchQuotes(const std::vector<CSymbolInfo>& symbols, const std::vector<Quote>& rows) {
        auto* event = new CMultiMemoryRecoveryEvent;
        event->service_id = 0;
        event->symbol_id = "^MULTI";
        event->symbols = symbols;
        event->records = QuoteRecords(rows);
        qvb::ref_ptr<CEventBase> ref(event);
        CQVSession::ProcessDataEvent(ref);
    }
    // The next message box is answered with OK; its text goes to `text`.
    void AnswerBox(std::string* text) {
        driver_.Script([text] {
            HWND box = qvp::ActiveModalDialog();
            char buffer[512] = {};
            ::GetWindowText(::GetDlgItem(box, 0xFFFF), buffer, sizeof buffer);
            if (text)
                *text = buffer;
            qvp::AnswerDialog(box, IDOK);
        });
    }
    std::shared_ptr<Heard> Listen(CQVAlert& alert) {
        auto heard = std::make_shared<Heard>();
        alert.SetResultSink(std::make_unique<RecordingSink>(heard));
        return heard;
    }
    // The stocks' market day at ten in the morning, as the worker's today.
    static std::tm MarketDayMorning() {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 15;
        t.tm_hour = 10;
        return t;
    }

    CQVSettings store_;
    CQVAttrTreeNode* alert_key_ = nullptr;
};

// The smallest wave file: a RIFF header with no samples.
inline void WriteSilentWav(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const unsigned char header[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0,
                                      'd', 'a', 't', 'a', 0, 0, 0, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
}

inline std::string Text(HWND hwnd) {
    char text[128] = {};
    ::GetWindowText(hwnd, text, sizeof text);
    return text;
}

inline void Click(HWND dlg, int id) {
    ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

// The alert window over a top window that takes its symbols.
class AlertWindow : public AlertPeer {
protected:
    void SetUp() override {
        AlertPeer::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(main_.Make());
    }
    void TearDown() override {
        dlg_.reset();
        if (IsWindow(main_.m_hWnd))
            main_.DestroyWindow();
        AlertPeer::TearDown();
    }
    CQVAlertDlg& Open() {
        dlg_ = std::make_unique<CQVAlertDlg>();
        EXPECT_TRUE(dlg_->Create(&main_, false));
        dlg_->ShowWindow(SW_SHOW);
        driver_.RunUntilIdle();
        return *dlg_;
    }
    // Fires through the window's own sink, as the engine does.
    void Fire(const tagAlertResult& r) {
        CQVAlertResult(dlg_.get()).OnAlert(r);
        driver_.RunUntilIdle();
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> out;
        for (int row = 0; row < dlg_->List().GetItemCount(); ++row)
            out.push_back(dlg_->List().GetItemText(row, column));
        return out;
    }
    static void Artifact(HWND hwnd, const std::string& name) {
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        if (build == nullptr)
            return;
        const std::string folder = std::string(build) + "/artifacts";
        mkdir(folder.c_str(), 0755);
        EXPECT_TRUE(qvp::SaveWindowPng(hwnd, folder + "/" + name)) << name;
    }

    CSymbolTop main_;
    std::unique_ptr<CQVAlertDlg> dlg_;
};

}  // namespace alerttest
