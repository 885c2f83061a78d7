// The GTK 3 backend: one undecorated GTK window per top-level window of the thread that opened
// the display, painting its backing store; pointer, keys, input-method text and focus become
// our input. Our loops wait in the GLib main context. Windows of other threads stay headless.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/gfx/surface_internal.h"
#include "platform/sys/thread.h"
#include "platform/ui/input.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/internal/desktop_exchange.h"
#include "platform/ui/internal/modal_order.h"
#include "platform/ui/internal/window_impl.h"
#include "platform/ui/paint_internal.h"

namespace qvp {

namespace {

struct NativeWindow {
    GtkWidget* window = nullptr;
    GtkIMContext* im = nullptr;
    bool in_key = false;        // a key is being offered to the input method
    bool plain_commit = false;  // the input method gave back the key's own character
    std::string committed;
    RECT im_place;  // the last place given to the input method, for the display tests
    HWND above = nullptr;  // the window this one is kept above: its owner, or for an ownerless
                           // dialog the window that was active when it showed
};

int KeyvalToVk(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return static_cast<int>('A' + (keyval - GDK_KEY_a));
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return static_cast<int>('A' + (keyval - GDK_KEY_A));
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return static_cast<int>('0' + (keyval - GDK_KEY_0));
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return VK_F1 + static_cast<int>(keyval - GDK_KEY_F1);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return VK_NUMPAD0 + static_cast<int>(keyval - GDK_KEY_KP_0);
    static const std::map<guint, int> kKeys = {{GDK_KEY_BackSpace, VK_BACK},
                                               {GDK_KEY_Tab, VK_TAB},
                                               {GDK_KEY_ISO_Left_Tab, VK_TAB},
                                               {GDK_KEY_Return, VK_RETURN},
                                               {GDK_KEY_KP_Enter, VK_RETURN},
                                               {GDK_KEY_Escape, VK_ESCAPE},
                                               {GDK_KEY_space, VK_SPACE},
                                               {GDK_KEY_Shift_L, VK_SHIFT},
                                               {GDK_KEY_Shift_R, VK_SHIFT},
                                               {GDK_KEY_Control_L, VK_CONTROL},
                                               {GDK_KEY_Control_R, VK_CONTROL},
                                               {GDK_KEY_Alt_L, VK_MENU},
                                               {GDK_KEY_Alt_R, VK_MENU},
                                               {GDK_KEY_Caps_Lock, VK_CAPITAL},
                                               {GDK_KEY_Pause, VK_PAUSE},
                                               {GDK_KEY_Page_Up, VK_PRIOR},
                                               {GDK_KEY_Page_Down, VK_NEXT},
                                               {GDK_KEY_End, VK_END},
                                               {GDK_KEY_Home, VK_HOME},
                                               {GDK_KEY_Left, VK_LEFT},
                                               {GDK_KEY_Up, VK_UP},
                                               {GDK_KEY_Right, VK_RIGHT},
                                               {GDK_KEY_Down, VK_DOWN},
                                               {GDK_KEY_Insert, VK_INSERT},
                                               {GDK_KEY_Delete, VK_DELETE},
                                               {GDK_KEY_KP_Multiply, VK_MULTIPLY},
                                               {GDK_KEY_KP_Add, VK_ADD},
                                               {GDK_KEY_KP_Subtract, VK_SUBTRACT},
                                               {GDK_KEY_KP_Decimal, VK_DECIMAL},
                                               {GDK_KEY_KP_Divide, VK_DIVIDE},
                                               {GDK_KEY_Num_Lock, VK_NUMLOCK},
                                               {GDK_KEY_Scroll_Lock, VK_SCROLL},
                                               {GDK_KEY_semicolon, VK_OEM_1},
                                               {GDK_KEY_colon, VK_OEM_1},
                                               {GDK_KEY_equal, VK_OEM_PLUS},
                                               {GDK_KEY_plus, VK_OEM_PLUS},
                                               {GDK_KEY_comma, VK_OEM_COMMA},
                                               {GDK_KEY_less, VK_OEM_COMMA},
                                               {GDK_KEY_minus, VK_OEM_MINUS},
                                               {GDK_KEY_underscore, VK_OEM_MINUS},
                                               {GDK_KEY_period, VK_OEM_PERIOD},
                                               {GDK_KEY_greater, VK_OEM_PERIOD},
                                               {GDK_KEY_slash, VK_OEM_2},
                                               {GDK_KEY_question, VK_OEM_2},
                                               {GDK_KEY_grave, VK_OEM_3},
                                               {GDK_KEY_asciitilde, VK_OEM_3},
                                               {GDK_KEY_bracketleft, VK_OEM_4},
                                               {GDK_KEY_braceleft, VK_OEM_4},
                                               {GDK_KEY_backslash, VK_OEM_5},
                                               {GDK_KEY_bar, VK_OEM_5},
                                               {GDK_KEY_bracketright, VK_OEM_6},
                                               {GDK_KEY_braceright, VK_OEM_6},
                                               {GDK_KEY_apostrophe, VK_OEM_7},
                                               {GDK_KEY_quotedbl, VK_OEM_7}};
    auto it = kKeys.find(keyval);
    return it == kKeys.end() ? 0 : it->second;
}

HWND HandleOf(gpointer data) {
    return reinterpret_cast<HWND>(data);
}

// Pointer positions come as offsets in our window; screen points follow our own rectangle, so
// a window manager that placed the window elsewhere does not skew them.
POINT ScreenPointOf(HWND hwnd, double x, double y) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{r.left + static_cast<LONG>(x), r.top + static_cast<LONG>(y)};
}

MouseButton ButtonOf(guint b) {
    return b == 3 ? MouseButton::Right : b == 2 ? MouseButton::Middle : MouseButton::Left;
}

class GtkBackend : public Backend {
public:
    explicit GtkBackend(DWORD thread) : thread_(thread) {}

    const char* Name() const override { return "gtk"; }

    void AttachQueue(ui::ThreadQueue& queue) override {
        if (queue.thread_id == thread_)
            queue.wake = [] { g_main_context_wakeup(nullptr); };
    }

    void WindowCreated(HWND top) override {
        if (!OnGtkThread())
            return;
        ui::Window* w = ui::FindWindowRecord(top);
        if (!w)
            return;
        bool popup = (w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION;
        NativeWindow& n = windows_[top];
        n.window = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(n.window), FALSE);
        gtk_widget_set_app_paintable(n.window, TRUE);
        gtk_widget_set_can_focus(n.window, TRUE);
        // A window manager gives the display's focus to a window the user clicks; one that takes
        // no activation (a floating palette) must not have it, or the keys would go to it.
        if (w->ex_style & WS_EX_NOACTIVATE) {
            gtk_window_set_accept_focus(GTK_WINDOW(n.window), FALSE);
            gtk_window_set_focus_on_map(GTK_WINDOW(n.window), FALSE);
        }
        gtk_widget_add_events(n.window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                            GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                            GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                            GDK_FOCUS_CHANGE_MASK);
        gpointer data = top;
        g_signal_connect(n.window, "draw", G_CALLBACK(OnDraw), data);
        g_signal_connect(n.window, "button-press-event", G_CALLBACK(OnButton), data);
        g_signal_connect(n.window, "button-release-event", G_CALLBACK(OnButton), data);
        g_signal_connect(n.window, "motion-notify-event", G_CALLBACK(OnMotion), data);
        g_signal_connect(n.window, "scroll-event", G_CALLBACK(OnScroll), data);
        g_signal_connect(n.window, "leave-notify-event", G_CALLBACK(OnLeave), data);
        g_signal_connect(n.window, "key-press-event", G_CALLBACK(OnKey), data);
        g_signal_connect(n.window, "key-release-event", G_CALLBACK(OnKey), data);
        g_signal_connect(n.window, "focus-in-event", G_CALLBACK(OnFocus), data);
        g_signal_connect(n.window, "focus-out-event", G_CALLBACK(OnFocus), data);
        g_signal_connect(n.window, "delete-event", G_CALLBACK(OnDelete), data);
        g_signal_connect(n.window, "realize", G_CALLBACK(OnRealize), data);
        n.im = gtk_im_multicontext_new();
        g_signal_connect(n.im, "commit", G_CALLBACK(OnCommit), data);
        // Text dragged in from other programs.
        gtk_drag_dest_set(n.window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
        gtk_drag_dest_add_text_targets(n.window);
        g_signal_connect(n.window, "drag-data-received", G_CALLBACK(OnDragDataReceived), data);
        // Reachable from the window, so that a test can commit text as an input method does.
        g_object_set_data(G_OBJECT(n.window), "qv-input-method", n.im);
        // The place last given to the input method, for the display tests.
        g_object_set_data(G_OBJECT(n.window), "qv-input-method-place", &n.im_place);
        Place(top, n);
    }

    void WindowDestroyed(HWND top) override {
        auto it = windows_.find(top);
        if (it == windows_.end())
            return;
        if (display_focus_ == top)
            display_focus_ = nullptr;
        g_object_unref(it->second.im);
        gtk_widget_destroy(it->second.window);
        windows_.erase(it);
        for (auto& [h, n] : windows_) {
            if (n.above == top)
                n.above = nullptr;
        }
    }

    void WindowShown(HWND top, bool shown, bool activates) override {
        auto it = windows_.find(top);
        if (it == windows_.end())
            return;
        if (shown) {
            KeepAbove(top, it->second);
            // A window manager gives a window it maps the focus unless told not to: one shown
            // without activation (a chart's data box beside its cursor) would take the keys.
            const ui::Window* w = ui::FindWindowRecord(top);
            const bool focus = activates && w && !(w->ex_style & WS_EX_NOACTIVATE);
            gtk_window_set_focus_on_map(GTK_WINDOW(it->second.window), focus ? TRUE : FALSE);
            gtk_widget_show(it->second.window);
            RaiseKeptAbove(top);
            RaiseModalsOnDisplay();
        } else {
            gtk_widget_hide(it->second.window);
            // A hidden window loses the focus whether or not the display says so.
            if (display_focus_ == top)
                display_focus_ = nullptr;
        }
    }

    void WindowMoved(HWND top) override {
        auto it = windows_.find(top);
        if (it != windows_.end())
            Place(top, it->second);
    }

    void Present(HWND top, const RECT& r) override {
        auto it = windows_.find(top);
        if (it == windows_.end())
            return;
        gtk_widget_queue_draw_area(it->second.window, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }

    void WindowActivated(HWND top) override {
        auto it = windows_.find(top);
        if (it == windows_.end() || !gtk_widget_get_visible(it->second.window))
            return;
        // The display gave this window the focus and our activation follows it: presenting it
        // again would ask the display for a focus it already gave, and without a window manager
        // the answer comes back as another focus change, for ever. GTK's own notion of the
        // active window is updated only after our focus handler has run. While a request of
        // ours is on its way the display's word is older than it: a window activated and gone
        // before the display answered would leave this one unasked, and the display's focus on
        // nothing of ours.
        const bool display_has_it =
            top == display_focus_ || gtk_window_is_active(GTK_WINDOW(it->second.window));
        if (Asking() ? asked_ != top : !display_has_it) {
            gtk_window_present(GTK_WINDOW(it->second.window));
            asked_ = top;
            asked_at_us_ = g_get_monotonic_time();
        }
        RaiseKeptAbove(top);
        RaiseModalsOnDisplay();
    }

    void* NativeHandle(HWND top) override {
        auto it = windows_.find(top);
        return it == windows_.end() ? nullptr : it->second.window;
    }

    bool PumpsNativeEvents() const override { return OnGtkThread(); }

    void InputMethodPlace(HWND top, const RECT& area) override {
        auto it = windows_.find(top);
        if (!OnGtkThread() || it == windows_.end() || !it->second.im)
            return;
        // The widget shows the whole backing store, so its coordinates are the store's.
        GdkRectangle place{static_cast<int>(area.left), static_cast<int>(area.top),
                           static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top)};
        gtk_im_context_set_cursor_location(it->second.im, &place);
        it->second.im_place = area;
    }

    void PumpNativeEvents(uint32_t timeout_ms) override {
        // Posts from other threads wake the context; a timer's due time bounds the wait.
        guint timer = 0;
        if (timeout_ms != 0xFFFFFFFF) {
            timer = g_timeout_add(
                timeout_ms, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
        }
        g_main_context_iteration(nullptr, TRUE);
        if (timer) {
            if (GSource* s = g_main_context_find_source_by_id(nullptr, timer))
                g_source_destroy(s);
        }
    }

    static GtkBackend* instance;

private:
    bool OnGtkThread() const { return GetCurrentThreadId() == thread_; }

    // Owned windows stay above their owner, as a window manager keeps transient windows, and an
    // ownerless dialog (a message box shown with no owner) above the window that was active: a
    // display without a window manager stacks by mapping and raising alone, and a modal box
    // left behind a full-screen frame would disable it unseen.
    void KeepAbove(HWND top, NativeWindow& n) {
        ui::Window* w = ui::FindWindowRecord(top);
        if (!w)
            return;
        // An owner that does not show (a hidden pop-up owning a dialog) keeps nothing above it on
        // the display: the window stays above the first of the owners further up that shows.
        HWND above = w->owner;
        HWND up = above;
        for (int depth = 0; up && !IsWindowVisible(up) && depth < 16; ++depth) {
            ui::Window* o = ui::FindWindowRecord(up);
            up = o ? o->owner : nullptr;
        }
        if (up)
            above = up;
        const bool dialog = (w->style & WS_POPUP) && (w->style & WS_CAPTION) == WS_CAPTION;
        if (!above && dialog && !n.above) {
            above = GetActiveWindow();
            // None active: the window last active that is still shown.
            for (HWND h : ui::CurrentQueue().top_levels) {
                if (above)
                    break;
                auto it = windows_.find(h);
                if (h != top && it != windows_.end() && gtk_widget_get_visible(it->second.window))
                    above = h;
            }
        }
        if (!above || above == top)
            above = n.above;
        auto it = windows_.find(above);
        if (it == windows_.end() || above == top)
            return;
        n.above = above;
        gtk_window_set_transient_for(GTK_WINDOW(n.window), GTK_WINDOW(it->second.window));
    }

    // While modal dialogs run, the display stacks the windows from the lowest of them up as our
    // order has them: the dialogs above every other window, the innermost on top, and what may
    // stand above them (their own windows, menus, lists) over them. A window mapped since (a
    // modeless one coming forward) lies on top of a display without a window manager, also
    // when the dialog keeps the display's focus and is not presented again, and a window
    // manager raises a window the user clicks. A raise asks the display for no focus.
    void RaiseModalsOnDisplay() {
        ui::ThreadQueue& q = ui::CurrentQueue();
        const std::vector<HWND>& order = q.top_levels;  // topmost first
        size_t end = 0;                                 // one past the lowest running dialog
        for (HWND dialog : q.modal) {
            auto at = std::find(order.begin(), order.end(), dialog);
            if (at != order.end() && IsWindowVisible(dialog))
                end = std::max(end, static_cast<size_t>(at - order.begin()) + 1);
        }
        for (size_t i = end; i-- > 0;) {
            auto it = windows_.find(order[i]);
            if (it == windows_.end() || !gtk_widget_get_visible(it->second.window))
                continue;
            if (GdkWindow* gw = gtk_widget_get_window(it->second.window))
                gdk_window_raise(gw);
        }
    }

    // Raises the shown windows kept above `top`, and theirs, over it.
    void RaiseKeptAbove(HWND top, int depth = 0) {
        if (depth > 16)
            return;
        for (auto& [h, n] : windows_) {
            if (n.above != top || h == top || !gtk_widget_get_visible(n.window))
                continue;
            if (GdkWindow* gw = gtk_widget_get_window(n.window))
                gdk_window_raise(gw);
            RaiseKeptAbove(h, depth + 1);
        }
    }

    void Place(HWND top, NativeWindow& n) {
        RECT r{};
        GetWindowRect(top, &r);
        gtk_window_move(GTK_WINDOW(n.window), r.left, r.top);
        int w = std::max<int>(r.right - r.left, 1), h = std::max<int>(r.bottom - r.top, 1);
        gtk_widget_set_size_request(n.window, w, h);
        gtk_window_resize(GTK_WINDOW(n.window), w, h);
    }

    static void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection,
                                   guint, guint time, gpointer data) {
        bool taken = false;
        if (gchar* text = reinterpret_cast<gchar*>(gtk_selection_data_get_text(selection))) {
            RECT r{};
            GetWindowRect(HandleOf(data), &r);
            taken = ui::DeliverForeignDrop(POINT{r.left + x, r.top + y}, text);
            g_free(text);
        }
        gtk_drag_finish(context, taken ? TRUE : FALSE, FALSE, time);
    }

    static NativeWindow* Find(HWND top) {
        auto it = instance->windows_.find(top);
        return it == instance->windows_.end() ? nullptr : &it->second;
    }

    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
        if (cairo_surface_t* store = GetBackingStore(HandleOf(data))) {
            cairo_surface_flush(store);
            cairo_set_source_surface(cr, store, 0, 0);
            cairo_paint(cr);
        }
        // Native views placed over the window (web pages) draw over the store.
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)))
            gtk_container_propagate_draw(GTK_CONTAINER(widget), child, cr);
        return TRUE;
    }

    // The pointer is over this window where the display shows it: our order of top-level windows
    // follows, so that the input goes to the window the user sees there. The two orders part when
    // the display keeps a window above one that our activation brought to the front.
    static void FollowDisplayStacking(HWND top) {
        std::vector<HWND>& order = ui::CurrentQueue().top_levels;
        if (order.empty() || order.front() == top)
            return;
        auto it = std::find(order.begin(), order.end(), top);
        if (it == order.end())
            return;
        order.erase(it);
        order.insert(order.begin(), top);
        // Not above a running modal dialog: the display shows that in front again on its next
        // activation, and until then clicks are the dialog's.
        ui::KeepModalOnTop(ui::CurrentQueue());
    }

    static gboolean OnButton(GtkWidget* widget, GdkEventButton* ev, gpointer data) {
        // A click on our own drawing takes the keys back from a web page.
        if (ev->type == GDK_BUTTON_PRESS)
            gtk_window_set_focus(GTK_WINDOW(widget), nullptr);
        // Double clicks are ours to detect (they depend on the class style).
        if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)
            return TRUE;
        FollowDisplayStacking(HandleOf(data));
        InjectMouseButton(ButtonOf(ev->button), ev->type == GDK_BUTTON_PRESS,
                          ScreenPointOf(HandleOf(data), ev->x, ev->y));
        return TRUE;
    }

    static gboolean OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
        FollowDisplayStacking(HandleOf(data));
        InjectMouseMove(ScreenPointOf(HandleOf(data), ev->x, ev->y));
        return TRUE;
    }

    static gboolean OnScroll(GtkWidget*, GdkEventScroll* ev, gpointer data) {
        int delta = 0;
        if (ev->direction == GDK_SCROLL_UP)
            delta = WHEEL_DELTA;
        if (ev->direction == GDK_SCROLL_DOWN)
            delta = -WHEEL_DELTA;
        if (ev->direction == GDK_SCROLL_SMOOTH)
            delta = static_cast<int>(-ev->delta_y * WHEEL_DELTA);
        FollowDisplayStacking(HandleOf(data));
        if (delta)
            InjectMouseWheel(delta, ScreenPointOf(HandleOf(data), ev->x, ev->y));
        return TRUE;
    }

    static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer) {
        InjectMouseLeave();
        return TRUE;
    }

    static gboolean OnKey(GtkWidget* widget, GdkEventKey* ev, gpointer data) {
        // A web page the user clicked into types its own keys.
        if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget)); focus && focus != widget)
            return FALSE;
        NativeWindow* n = Find(HandleOf(data));
        int vk = KeyvalToVk(ev->keyval);
        bool down = ev->type == GDK_KEY_PRESS;
        if (n) {
            n->in_key = true;
            n->plain_commit = false;
            n->committed.clear();
            gboolean taken = gtk_im_context_filter_keypress(n->im, ev);
            n->in_key = false;
            // The method gave back just the key's character: an ordinary key press.
            if (taken && !n->plain_commit) {
                if (!n->committed.empty())
                    InjectText(n->committed);
                return TRUE;
            }
        }
        if (vk) {
            InjectKey(vk, down);
        } else if (down) {
            gunichar c = gdk_keyval_to_unicode(ev->keyval);
            if (c) {
                char utf8[8] = {};
                g_unichar_to_utf8(c, utf8);
                InjectText(utf8);
            }
        }
        return TRUE;
    }

    static void OnCommit(GtkIMContext*, const gchar* text, gpointer data) {
        NativeWindow* n = Find(HandleOf(data));
        if (n && n->in_key) {
            bool single_ascii = text && text[0] && !text[1] && static_cast<unsigned char>(text[0]) < 0x80;
            if (single_ascii) {
                n->plain_commit = true;
            } else {
                n->committed += text ? text : "";
            }
            return;
        }
        InjectText(text ? text : "");
    }

    static gboolean OnFocus(GtkWidget*, GdkEventFocus* ev, gpointer data) {
        const HWND top = HandleOf(data);
        NativeWindow* n = Find(top);
        if (n) {
            if (ev->in) {
                gtk_im_context_focus_in(n->im);
            } else {
                gtk_im_context_focus_out(n->im);
            }
        }
        // A change the display made before it took our last request is past: the request's own
        // answer comes after it. Only the activation ignores it.
        const bool asking = instance->Asking();
        const bool past = asking && (ev->in ? instance->asked_ != top : instance->asked_ == top);
        if (ev->in) {
            instance->display_focus_ = top;
            if (instance->asked_ == top)
                instance->asked_ = nullptr;
        } else if (instance->display_focus_ == top) {
            instance->display_focus_ = nullptr;
        }
        if (!past)
            InjectActivate(top, ev->in != 0);
        return FALSE;
    }

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
        PostMessage(HandleOf(data), WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    }

    static void OnRealize(GtkWidget* widget, gpointer data) {
        if (NativeWindow* n = Find(HandleOf(data))) {
            gtk_im_context_set_client_window(n->im, gtk_widget_get_window(widget));
        }
    }

    const DWORD thread_;
    std::map<HWND, NativeWindow> windows_;  // touched on the GTK thread only
    HWND display_focus_ = nullptr;          // the window the display last gave the focus to
    // The window we last asked the display to focus, until it says it has (or the window goes
    // and another is asked for). A request unanswered after kAnswerWaitUs was refused (a window
    // manager may refuse), and the display's word counts again.
    HWND asked_ = nullptr;
    gint64 asked_at_us_ = 0;
    static constexpr gint64 kAnswerWaitUs = 2000000;
    bool Asking() const { return asked_ && g_get_monotonic_time() - asked_at_us_ < kAnswerWaitUs; }
};

GtkBackend* GtkBackend::instance = nullptr;

}  // namespace

Backend* CreateGtkBackend() {
    if (!gtk_init_check(nullptr, nullptr))
        return nullptr;
    // Maximised windows and the screen's metrics follow the display, not a fixed size.
    if (GdkDisplay* display = gdk_display_get_default()) {
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor)
            monitor = gdk_display_get_monitor(display, 0);
        if (monitor) {
            GdkRectangle g, w;
            gdk_monitor_get_geometry(monitor, &g);
            gdk_monitor_get_workarea(monitor, &w);
            SetDisplayScreen(RECT{g.x, g.y, g.x + g.width, g.y + g.height},
                             RECT{w.x, w.y, w.x + w.width, w.y + w.height});
        }
    }
    GtkBackend::instance = new GtkBackend(GetCurrentThreadId());
    return GtkBackend::instance;
}

}  // namespace qvp

namespace qvp::ui {

namespace {
std::string g_published_clipboard;  // what we last put on the display's clipboard (GTK thread)
}

void GtkPublishClipboard(const std::string& utf8) {
    g_published_clipboard = utf8;
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), static_cast<gint>(utf8.size()));
}

bool GtkReadForeignClipboard(std::string& utf8) {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (!text)
        return false;
    std::string got = text;
    g_free(text);
    if (got == g_published_clipboard)
        return false;
    utf8 = std::move(got);
    return true;
}

}  // namespace qvp::ui
