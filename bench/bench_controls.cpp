// The cost of the drawn controls: a dialog of 40 controls created, laid out, painted and
// destroyed against 40 plain child windows painting the same texts with DrawText; and an
// owner-drawn list box of 10,000 items paged through against drawing the same visible items
// with DrawText. Both print "ratio" (targets: at most 2 and at most 1.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/controls/dialog.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/window.h"
#include "bench/bench_clock.h"

namespace {

// Times two pairs of like drawing work on the headless backend and reports each pair as a ratio of
// this thread's processor time. The first pair turns forty control descriptions into a dialog,
// then into plain windows that paint the same texts themselves. The second pages an owner-drawn
// list box, whose host window draws the items, then draws a page of the same texts straight into a
// sibling window. Clock readings a, b and c split each iteration, so the two sides take turns.
constexpr UINT kRedrawAll = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN;

struct ControlKind {
    const char* cls;
    DWORD style;
    std::string text;
};

std::vector<ControlKind> FortyControls() {
    std::vector<ControlKind> out;
    const ControlKind kinds[] = {
        {WC_STATIC, SS_LEFT, "代码"},
        {WC_EDIT, WS_BORDER | WS_TABSTOP, "600036"},
        {WC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP, "显示成交量"},
        {WC_BUTTON, BS_AUTORADIOBUTTON, "日线"},
        {WC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, "确定"},
    };
    // Eight of each kind, with the index appended to keep the texts distinct: item 7 takes
    // kinds[2] and its text ends in 7.
    for (int i = 0; i < 40; ++i) {
        ControlKind s = kinds[i % 5];
        s.text += std::to_string(i);
        out.push_back(s);
    }
    return out;
}

// Lays the items out four to a row with ids from 100 up. Item 6 is column 2, row 1, so it sits at
// x = 5 + 2 * 98 = 201, y = 5 + 20 = 25.
qvp::DialogTemplate DialogOf(const std::vector<ControlKind>& kinds_made) {
    qvp::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.caption = "设置";
    t.cx = 400;
    t.cy = 220;
    for (size_t i = 0; i < kinds_made.size(); ++i) {
        int col = static_cast<int>(i % 4), row = static_cast<int>(i / 4);
        t.items.push_back({kinds_made[i].cls, kinds_made[i].text, static_cast<int>(100 + i), kinds_made[i].style, 0, 5 + col * 98,
                           5 + row * 20, 92, 14});
    }
    return t;
}

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it the window would go on being
        // sent WM_PAINT.
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        char text[64];
        GetWindowText(h, text, sizeof text);
        HGDIOBJ old = SelectObject(dc, GetDialogFont());
        SetBkMode(dc, 1);
        DrawText(dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        // The font must be out of the DC again before EndPaint gives the DC back.
        SelectObject(dc, old);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

void RegisterPlain() {
    // The benchmark library may call a benchmark function several times; the static runs the
    // lambda once per process, so the class name is not registered twice.
    static bool done = [] {
        WNDCLASS wc;
        wc.lpszClassName = "BenchPlain";
        wc.lpfnWndProc = PlainProc;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        return RegisterClass(&wc) != 0;
    }();
    (void)done;
}

void BM_DialogOf40Controls(benchmark::State& state) {
    qvp::UseBackend("headless");
    InitCommonControls();
    RegisterPlain();
    // Texts and template are made before the loop, so neither side is charged for them.
    const std::vector<ControlKind> kinds_made = FortyControls();
    const qvp::DialogTemplate t = DialogOf(kinds_made);
    double dialog_s = 0, plain_s = 0;
    for (auto _ : state) {
        double a = qvbench::ThreadSeconds();
        HWND d = CreateDialogIndirectParam(nullptr, &t, nullptr, nullptr, 0);
        // RDW_UPDATENOW has the painting done inside this call, and so before clock b is read;
        // RDW_ALLCHILDREN takes the controls in as well.
        RedrawWindow(d, nullptr, nullptr, kRedrawAll);
        DestroyWindow(d);
        double b = qvbench::ThreadSeconds();
        HWND top = CreateWindowEx(0, "BenchPlain", "设置", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 620, 380, nullptr,
                                  nullptr, nullptr, nullptr);
        for (size_t i = 0; i < kinds_made.size(); ++i) {
            int col = static_cast<int>(i % 4), row = static_cast<int>(i / 4);
            // The dialog's four-column grid again, with its own spacing: item 39 is column 3, row
            // 9, at 8 + 3 * 150 = 458, 8 + 9 * 33 = 305. The ids match the dialog's.
            CreateWindowEx(0, "BenchPlain", kinds_made[i].text.c_str(), WS_CHILD | WS_VISIBLE, 8 + col * 150, 8 + row * 33,
                           140, 23, top, reinterpret_cast<HMENU>(100 + i), nullptr, nullptr);
        }
        RedrawWindow(top, nullptr, nullptr, kRedrawAll);
        // Takes the forty children with it, so teardown is counted on this side as on the
        // dialog's.
        DestroyWindow(top);
        double c = qvbench::ThreadSeconds();
        dialog_s += b - a;
        plain_s += c - b;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["dialog_ms"] = dialog_s * 1000 / runs;
    state.counters["plain_ms"] = plain_s * 1000 / runs;
    // A quotient of the summed times, so the number of iterations cancels out.
    state.counters["ratio"] = dialog_s / plain_s;
}
BENCHMARK(BM_DialogOf40Controls)->Unit(benchmark::kMillisecond);

// An owner-drawn list box asks its parent for the item height and for the drawing of each item.
// This procedure answers both, and builds the text from itemData at each draw, as the plain loop
// builds its own.
LRESULT ListHostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MEASUREITEM) {
        // The same 18 sets per_page and the row rectangles of the plain side; if one changes, the
        // two sides no longer draw the same rows.
        reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 18;
        return TRUE;
    }
    if (m == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        char text[32];
        std::snprintf(text, sizeof text, "行 %u", static_cast<unsigned>(di->itemData));
        RECT r = di->rcItem;
        DrawText(di->hDC, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        return TRUE;
    }
    return DefWindowProc(h, m, w, l);
}

void BM_OwnerDrawListPaging(benchmark::State& state) {
    qvp::UseBackend("headless");
    InitCommonControls();
    static bool registered = [] {
        WNDCLASS wc;
        wc.lpszClassName = "BenchListHost";
        wc.lpfnWndProc = ListHostProc;
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    HWND host = CreateWindowEx(0, "BenchListHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 240, 400, nullptr, nullptr,
                               nullptr, nullptr);
    HWND list = CreateWindowEx(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED, 0, 0, 220, 360, host,
                               reinterpret_cast<HMENU>(7), nullptr, nullptr);
    HWND plain = CreateWindowEx(0, "BenchListHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 220, 360, host, nullptr, nullptr,
                                nullptr);
    // The list has no LBS_HASSTRINGS, so it keeps the LPARAM itself as item data: the number i
    // comes back in itemData, and no string is stored.
    for (uintptr_t i = 0; i < 10000; ++i)
        SendMessage(list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    // 360 / 18 = 20 rows, the full height of both child windows.
    const int per_page = 360 / 18;
    int top = 0;
    double list_s = 0, plain_s = 0;
    for (auto _ : state) {
        double a = qvbench::ThreadSeconds();
        SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        double b = qvbench::ThreadSeconds();
        HDC dc = GetDC(plain);
        RECT all{0, 0, 220, 360};
        FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
        for (int i = 0; i < per_page; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "行 %d", top + i);
            RECT r{0, i * 18, 220, i * 18 + 18};
            DrawText(dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        }
        ReleaseDC(plain, dc);
        double c = qvbench::ThreadSeconds();
        list_s += b - a;
        plain_s += c - b;
        // Moves on one page and wraps before the end: after 9960 comes 9980 % 9980 = 0. So top +
        // 19 stays below 10,000 and each page is full.
        top = (top + per_page) % (10000 - per_page);
    }
    // Destroys the list and the plain window too, as both are its children.
    DestroyWindow(host);
    const double runs = static_cast<double>(state.iterations());
    state.counters["list_page_us"] = list_s * 1e6 / runs;
    state.counters["drawtext_page_us"] = plain_s * 1e6 / runs;
    state.counters["ratio"] = list_s / plain_s;
}
BENCHMARK(BM_OwnerDrawListPaging)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
