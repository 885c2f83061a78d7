// The web dialog against a bare WebKit view in a GTK window: 50 cycles each of opening on a
// 100 KB loopback page until loaded and closing. Run under xvfb-run with QV_BACKEND=gtk; prints
// the time per cycle of both and "ratio" (target: at most 1.3).
#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/checkout_paths.h"
#include "tests/support/end_with_parent.h"
#include "views/browser/qv_browser.h"
#include "views/browser/web_dialog.h"

namespace {

constexpr int kCycles = 50;

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The loopback page server of the tests; it ends when its stdin closes.
struct Peer {
    pid_t pid = -1;
    int in = -1;
    int port = 0;
    Peer() {
        const std::string script = qvtest::SourceDir() + "/tests/peers/web/echo_server.py";
        int o[2], i[2];
        if (pipe2(o, O_CLOEXEC) != 0 || pipe2(i, O_CLOEXEC) != 0)
            return;
        const pid_t self = getpid();
        pid = fork();
        if (pid == 0) {
            qvtest::EndWithParent(self);
            dup2(i[0], 0);
            dup2(o[1], 1);
            execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(i[0]);
        close(o[1]);
        in = i[1];
        // The port comes as one line; read it whole before closing our end, or the peer dies of a
        // closed pipe writing the rest.
        std::string line;
        char c = 0;
        while (line.size() < 16 && read(o[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(o[0]);
        port = std::atoi(line.c_str());
    }
    ~Peer() {
        close(in);
        waitpid(pid, nullptr, 0);
    }
};

void PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200000 && !done(); ++i) {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        g_main_context_iteration(nullptr, FALSE);
    }
}

void DialogCycle(const std::string& url) {
    QV_ShowWebDialog(nullptr, url, 0, "", 800, 600);
    HWND dialog = GetForegroundWindow();
    auto* view = dynamic_cast<CQVBrowser*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, 0xE900)));
    if (!view)
        return;
    PumpUntil([&] { return view->Browser().GetTitle() == "loaded"; });
    DestroyWindow(dialog);
    PumpUntil([] { return CQVWebDialog::OpenCount() == 0; });
}

void BareCycle(WebKitWebContext* context, const std::string& url) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    bool loaded = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                         if (e == WEBKIT_LOAD_FINISHED)
                             *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    PumpUntil([&] { return loaded; });
    gtk_widget_destroy(window);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void BM_WebDialogOpenLoadClose(benchmark::State& state) {
    Peer peer;
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port) + "/big.html";
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    DialogCycle(url);  // both warm up once: processes started, page cached by nobody
    BareCycle(context, url);
    double dialog_s = 0, bare_s = 0;
    for (auto _ : state) {
        // Alternated cycle by cycle, so that a change in the machine's load falls on both alike.
        for (int i = 0; i < kCycles; ++i) {
            const double t0 = Now();
            DialogCycle(url);
            const double t1 = Now();
            BareCycle(context, url);
            dialog_s += t1 - t0;
            bare_s += Now() - t1;
        }
    }
    const double cycles = static_cast<double>(state.iterations()) * kCycles;
    state.counters["dialog_ms"] = dialog_s / cycles * 1e3;
    state.counters["bare_ms"] = bare_s / cycles * 1e3;
    state.counters["ratio"] = dialog_s / bare_s;
    g_object_unref(context);
}
BENCHMARK(BM_WebDialogOpenLoadClose)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
