// Global memory, the clipboard with its desktop mirror, and drag and drop between windows of the
// program and from other programs.
#include "platform/controls/clipboard.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/controls/text_cut.h"
#include "platform/sys/codepage.h"
#include "platform/ui/internal/desktop_exchange.h"

namespace qvp::clip {

namespace {

// Serves global memory, clipboard and drag calls from heap objects in process-wide tables. A
// handle is the address of its block, and BlockOf accepts it while the registry holds it. The
// clipboard store owns its blocks and is fed by SetClipboardData or by TakeForeignText, which
// pulls in another program's text when CF_TEXT is asked for; putting data in or getting it out
// needs OpenClipboard first. Drags from inside and outside both run through DragSession, which
// finds a registered COleDropTarget under the pointer and shows it a COleDataObject. Where both
// mutexes are needed, the store's is taken before the block registry's.
struct GlobalBlock {
    std::vector<char> bytes;
    int locks = 0;
};

// Blocks still held when the process ends (the clipboard's) go with it.
struct GlobalBlockRegistry {
    std::unordered_set<GlobalBlock*> blocks;
    ~GlobalBlockRegistry() {
        for (GlobalBlock* b : blocks)
            delete b;
    }
};
std::mutex g_global_mutex;
// As long as Store() is first called after this file's globals exist, the store is destroyed
// before the registry, so a data source it still owns can free its blocks through GlobalFree at
// exit.
GlobalBlockRegistry g_global_registry;  // guarded by g_global_mutex
auto& g_global_blocks = g_global_registry.blocks;

GlobalBlock* BlockOf(HGLOBAL h) {
    auto* b = reinterpret_cast<GlobalBlock*>(h);
    std::lock_guard lock(g_global_mutex);
    // The handle is looked up by address and not dereferenced, so a freed or made-up one yields
    // null here instead of a read of dead memory.
    return b && g_global_blocks.count(b) ? b : nullptr;
}

HGLOBAL CopyBlock(HGLOBAL h) {
    GlobalBlock* b = BlockOf(h);
    if (!b)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, b->bytes.size());
    // A zero-sized source gives a valid empty copy: nothing is locked, and the GlobalUnlock below
    // then finds a count of 0 and just answers FALSE.
    if (copy && !b->bytes.empty())
        std::memcpy(GlobalLock(copy), b->bytes.data(), b->bytes.size());
    GlobalUnlock(copy);
    return copy;
}

HGLOBAL TextBlock(const std::string& text) {
    // The extra byte is for the terminating NUL: a text of 3 bytes takes a block of 4, an empty
    // one a block of 1.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return h;
}

// The text of a CF_TEXT block: up to its first NUL.
std::string BlockText(HGLOBAL h) {
    GlobalBlock* b = BlockOf(h);
    if (!b)
        return {};
    const char* p = b->bytes.data();
    // The search for the NUL stops at the block's size, so a block without a terminator gives all
    // its bytes.
    return std::string(p, strnlen(p, b->bytes.size()));
}

// The clipboard: blocks by format, the data source behind the last SetClipboard, and whether a
// window has it open.
struct ClipboardStore {
    std::mutex mutex;
    std::map<UINT, HGLOBAL> blocks;  // owned
    // Owned from SetClipboard until EmptyClipboard resets it. The blocks above are copies, so they
    // don't depend on the source staying alive.
    std::unique_ptr<COleDataSource> source;
    bool open = false;
    HWND owner = nullptr;
};

ClipboardStore& Store() {
    static ClipboardStore store;
    return store;
}

void ClearBlocks(ClipboardStore& s) {
    for (auto& [format, block] : s.blocks)
        GlobalFree(block);
    s.blocks.clear();
}

// Another program's text replaces ours on the clipboard, mended on the way in.
void TakeForeignText(ClipboardStore& s) {
    // The caller holds the store's mutex. When there is no foreign text to take, the store stays
    // as it is.
    std::string utf8;
    if (!ui::ReadForeignClipboard(utf8))
        return;
    // Foreign text drops every format held here, not just CF_TEXT, because the other blocks belong
    // to the contents it replaces. Handles that GetClipboardData gave out earlier become invalid
    // at this point.
    ClearBlocks(s);
    s.blocks[CF_TEXT] = TextBlock(MendOutsideText(utf8));
    // From now on this is the clipboard's text; the desktop keeps showing the same.
    ui::PublishDesktopClipboard(utf8);
}

std::unordered_map<HWND, COleDropTarget*>& DropTargets() {
    static std::unordered_map<HWND, COleDropTarget*> targets;  // UI thread
    return targets;
}

COleDropTarget* TargetAt(POINT screen, HWND& window) {
    // The walk starts at the innermost window under the point and goes up through the parents, so
    // a child's own target wins over its parent's, and a child without one falls back to the
    // nearest registered ancestor.
    for (HWND h = WindowFromPoint(screen); h; h = GetParent(h)) {
        auto it = DropTargets().find(h);
        if (it != DropTargets().end()) {
            window = h;
            return it->second;
        }
    }
    window = nullptr;
    return nullptr;
}

DWORD DragKeys() {
    DWORD keys = 0;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        keys |= MK_CONTROL;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        keys |= MK_SHIFT;
    if (GetKeyState(VK_LBUTTON) & 0x8000)
        keys |= MK_LBUTTON;
    return keys;
}

CPoint ClientPointOf(HWND hwnd, POINT screen) {
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    return CPoint(p.x, p.y);
}

// One target's view of a drag: entering, moving over, leaving, dropping.
class DragSession {
public:
    DragSession(COleDataObject& data, DWORD allowed) : data_(data), allowed_(allowed) {}
    DROPEFFECT Over(POINT screen, DWORD keys) {
        HWND window = nullptr;
        COleDropTarget* target = TargetAt(screen, window);
        // The old target hears that the drag left before the new one hears that it entered. Leave
        // also clears window_, which makes the test below choose OnDragEnter for the first call on
        // a window and OnDragOver for the later ones.
        if (window != window_)
            Leave();
        if (!target)
            return effect_ = DROPEFFECT_NONE;
        CWnd* wnd = CWnd::FromHandle(window);
        DROPEFFECT e = window != window_ ? target->OnDragEnter(wnd, &data_, keys, ClientPointOf(window, screen))
                                         : target->OnDragOver(wnd, &data_, keys, ClientPointOf(window, screen));
        window_ = window;
        target_ = target;
        // The target's answer is cut to what the source permits. With copy and move allowed (1 | 2
        // = 3), an answer of link (4) becomes 4 & 3 = 0, which is DROPEFFECT_NONE, and Drop will
        // then refuse.
        return effect_ = e & allowed_;
    }
    void Leave() {
        // The window may be destroyed while the drag is going on, and its target is then not
        // called any more.
        if (target_ && IsWindow(window_))
            target_->OnDragLeave(CWnd::FromHandle(window_));
        target_ = nullptr;
        window_ = nullptr;
    }
    DROPEFFECT Drop(POINT screen) {
        // A refused drop ends as a leave, so a target that was entered still gets the chance to
        // remove its drag feedback.
        if (!target_ || effect_ == DROPEFFECT_NONE || !IsWindow(window_)) {
            Leave();
            return DROPEFFECT_NONE;
        }
        CWnd* wnd = CWnd::FromHandle(window_);
        CPoint at = ClientPointOf(window_, screen);
        // OnDropEx is asked first and sees both the agreed effect and the whole allowed set. Its
        // answer of -1 hands the drop on to OnDrop, whose yes or no becomes the agreed effect or
        // none.
        DROPEFFECT done = target_->OnDropEx(wnd, &data_, effect_, allowed_, at);
        if (done == static_cast<DROPEFFECT>(-1))
            done = target_->OnDrop(wnd, &data_, effect_, at) ? effect_ : DROPEFFECT_NONE;
        // Cleared without calling OnDragLeave: the drop itself closes the sequence for the target.
        target_ = nullptr;
        window_ = nullptr;
        return done;
    }

private:
    COleDataObject& data_;
    DWORD allowed_;
    HWND window_ = nullptr;
    COleDropTarget* target_ = nullptr;
    DROPEFFECT effect_ = DROPEFFECT_NONE;
};

bool DeliverOutsideDrop(POINT screen, const std::string& utf8) {
    COleDataObject data;
    data.AttachText(MendOutsideText(utf8));
    // The other program keeps its text whatever the target does with it.
    DragSession session(data, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    if (session.Over(screen, 0) == DROPEFFECT_NONE) {
        session.Leave();
        return false;
    }
    // The first call entered the target; this one sends OnDragOver at the same point, so the
    // target sees enter, over and drop as in a drag with the mouse. Its answer replaces the
    // earlier effect, and a refusal now makes Drop fail.
    session.Over(screen, 0);
    return session.Drop(screen) != DROPEFFECT_NONE;
}

}  // namespace

}  // namespace qvp::clip

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
    auto* b = new qvp::clip::GlobalBlock;
    // The flags are ignored: the bytes are zeroed whether or not GMEM_ZEROINIT was passed.
    b->bytes.assign(bytes, 0);
    std::lock_guard lock(qvp::clip::g_global_mutex);
    qvp::clip::g_global_blocks.insert(b);
    return reinterpret_cast<HGLOBAL>(b);
}

void* GlobalLock(HGLOBAL block) {
    qvp::clip::GlobalBlock* b = qvp::clip::BlockOf(block);
    if (!b)
        return nullptr;
    ++b->locks;
    // A zero-sized block still answers a usable address.
    return b->bytes.empty() ? static_cast<void*>(b) : b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
    qvp::clip::GlobalBlock* b = qvp::clip::BlockOf(block);
    if (!b || b->locks == 0)
        return FALSE;
    return --b->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL block) {
    qvp::clip::GlobalBlock* b = qvp::clip::BlockOf(block);
    return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    // The lock count is not looked at, so freeing a block ends the use of addresses that
    // GlobalLock gave out for it.
    auto* b = reinterpret_cast<qvp::clip::GlobalBlock*>(block);
    {
        std::lock_guard lock(qvp::clip::g_global_mutex);
        // Erasing under the mutex decides who deletes. A second free of the same handle finds
        // nothing to erase and gets the handle back as the sign of failure.
        if (!b || !qvp::clip::g_global_blocks.erase(b))
            return block;
    }
    delete b;
    return nullptr;
}

BOOL OpenClipboard(HWND owner) {
    auto& s = qvp::clip::Store();
    std::lock_guard lock(s.mutex);
    // Opening doesn't nest: a second open fails until CloseClipboard, even on the same thread.
    if (s.open)
        return FALSE;
    s.open = true;
    s.owner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    auto& s = qvp::clip::Store();
    std::lock_guard lock(s.mutex);
    if (!s.open)
        return FALSE;
    s.open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    auto& s = qvp::clip::Store();
    std::lock_guard lock(s.mutex);
    if (!s.open)
        return FALSE;
    qvp::clip::ClearBlocks(s);
    // Deletes the source, whose destructor frees its own blocks. That takes the registry's mutex
    // but not the store's, so it can run under this lock.
    s.source.reset();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    auto& s = qvp::clip::Store();
    auto block = static_cast<HGLOBAL>(data);
    std::string text;
    {
        std::lock_guard lock(s.mutex);
        // On this failure the block is not taken over and stays the caller's to free.
        if (!s.open || !qvp::clip::BlockOf(block))
            return nullptr;
        auto it = s.blocks.find(format);
        // Setting the block that is already stored must not free it, or the map would keep a dead
        // handle.
        if (it != s.blocks.end() && it->second != block)
            GlobalFree(it->second);
        s.blocks[format] = block;
        if (format == CF_TEXT)
            text = qvp::clip::BlockText(block);
    }
    // The text was copied under the lock and is published after the lock is released. Other
    // formats stay inside the process.
    if (format == CF_TEXT)
        qvp::ui::PublishDesktopClipboard(qvp::GbkToUtf8(text));
    return data;
}

HANDLE GetClipboardData(UINT format) {
    auto& s = qvp::clip::Store();
    std::lock_guard lock(s.mutex);
    if (!s.open)
        return nullptr;
    if (format == CF_TEXT)
        qvp::clip::TakeForeignText(s);
    auto it = s.blocks.find(format);
    return it == s.blocks.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    auto& s = qvp::clip::Store();
    std::lock_guard lock(s.mutex);
    // Works without the clipboard being open, yet it is more than a query: asking for CF_TEXT may
    // replace the stored contents with foreign text.
    if (format == CF_TEXT)
        qvp::clip::TakeForeignText(s);
    return s.blocks.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormat(const char* name) {
    return RegisterWindowMessage(name);
}

namespace qvp {

std::string MendOutsideText(std::string_view utf8, size_t max_bytes) {
    // Every GBK character takes at most as many bytes as its UTF-8 form, so this much input is
    // enough to fill the bound.
    std::string_view head = utf8.substr(0, std::min(utf8.size(), max_bytes * 2 + 8));
    // With max_bytes 4 the head is at most 4 * 2 + 8 = 16 bytes. Filled with three-byte Chinese
    // characters it holds five whole ones, which make ten GBK bytes, and the cut below leaves two
    // characters.
    std::string gbk = Utf8ToGbk(head);
    // No byte of a two-byte GBK character is zero, so this can't split one. It runs before the cut
    // so that removed NULs don't count towards max_bytes.
    gbk.erase(std::remove(gbk.begin(), gbk.end(), '\0'), gbk.end());
    gbk.resize(GbkFitLength(gbk, max_bytes));
    return gbk;
}

std::string DesktopClipboardText() {
    return ui::DesktopClipboardHeadless();
}

void PutDesktopClipboardText(const std::string& utf8) {
    ui::PutForeignClipboardHeadless(utf8);
}

bool DropTextFromOutside(POINT screen, const std::string& utf8) {
    return clip::DeliverOutsideDrop(screen, utf8);
}

}  // namespace qvp

// ---- COleDataSource ----

COleDataSource::~COleDataSource() {
    Empty();
}

void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL data, void*) {
    auto it = blocks_.find(format);
    if (it != blocks_.end() && it->second != data)
        GlobalFree(it->second);
    blocks_[format] = data;
}

void COleDataSource::Empty() {
    for (auto& [format, block] : blocks_)
        GlobalFree(block);
    blocks_.clear();
}

void COleDataSource::SetClipboard() {
    {
        auto& store = qvp::clip::Store();
        std::lock_guard lock(store.mutex);
        if (store.source.get() == this)
            (void)store.source.release();  // already the clipboard's; emptying must not delete it
    }
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // SetClipboardData takes over what it gets, while blocks_ still frees its own blocks in Empty;
    // handing over copies keeps each block with one owner.
    for (auto& [format, block] : blocks_)
        SetClipboardData(format, qvp::clip::CopyBlock(block));
    CloseClipboard();
    auto& s = qvp::clip::Store();
    std::lock_guard lock(s.mutex);
    // The store deletes the source later, so it must have been made with new, and its creator must
    // not release it after this call.
    if (s.source.get() != this)
        s.source.reset(this);
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, const RECT*, void*) {
    COleDataObject data;
    data.Attach(this);
    qvp::clip::DragSession session(data, effects);
    HWND capture = GetCapture();
    // The loop needs a window to hold the capture: the one that has it already, else the focus
    // window, else the active one. With none of them there is no drag.
    if (!capture)
        capture = GetFocus() ? GetFocus() : GetActiveWindow();
    if (!capture)
        return DROPEFFECT_NONE;
    SetCapture(capture);
    bool done = false, cancelled = false;
    POINT last{};
    GetCursorPos(&last);
    // Enters the target under the pointer right away, so a release without any movement can still
    // drop.
    session.Over(last, qvp::clip::DragKeys());
    qvp::RunModalLoop([&] { return !done && GetCapture() == capture; },
                      [&](MSG& m) {
                          if (m.message == WM_MOUSEMOVE) {
                              last = m.pt;
                              session.Over(last, qvp::clip::DragKeys());
                              return true;
                          }
                          if (m.message == WM_LBUTTONUP) {
                              last = m.pt;
                              done = true;
                              return true;
                          }
                          if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
                              cancelled = done = true;
                              return true;
                          }
                          if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) {
                              // Ctrl and Shift change the effect where the pointer is.
                              session.Over(last, qvp::clip::DragKeys());
                              return true;
                          }
                          // The remaining mouse messages are claimed as well, so that wheel turns
                          // and other buttons don't act on the windows during the drag.
                          return (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST);
                      });
    if (GetCapture() == capture)
        ReleaseCapture();
    // If another window took the capture, the loop ended with done still false, and that counts as
    // a cancel.
    if (cancelled || !done) {
        session.Leave();
        return DROPEFFECT_NONE;
    }
    return session.Drop(last);
}

// ---- COleDataObject ----

COleDataObject::~COleDataObject() {
    Release();
}

BOOL COleDataObject::AttachClipboard() {
    Release();
    // Just marks the clipboard as the place to read. Later calls see what it holds at that moment,
    // not what it held when attached.
    clipboard_ = true;
    return TRUE;
}

void COleDataObject::Attach(COleDataSource* source) {
    Release();
    source_ = source;
}

void COleDataObject::AttachText(std::string gbk) {
    Release();
    has_text_ = true;
    text_ = std::move(gbk);
}

void COleDataObject::Release() {
    source_ = nullptr;
    clipboard_ = false;
    has_text_ = false;
    text_.clear();
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, void*) {
    if (has_text_)
        return format == CF_TEXT;
    if (source_)
        return source_->blocks_.count(format) ? TRUE : FALSE;
    if (clipboard_)
        return IsClipboardFormatAvailable(format);
    return FALSE;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format, void*) {
    if (has_text_)
        return format == CF_TEXT ? qvp::clip::TextBlock(text_) : nullptr;
    if (source_) {
        auto it = source_->blocks_.find(format);
        return it == source_->blocks_.end() ? nullptr : qvp::clip::CopyBlock(it->second);
    }
    // This opens the clipboard itself, so it gives null when somebody, the caller included, has it
    // open already. The copy is made before closing, because the original remains the clipboard's.
    if (clipboard_ && OpenClipboard(nullptr)) {
        HGLOBAL copy = qvp::clip::CopyBlock(static_cast<HGLOBAL>(GetClipboardData(format)));
        CloseClipboard();
        return copy;
    }
    return nullptr;
}

// ---- COleDropTarget ----

COleDropTarget::~COleDropTarget() {
    COleDropTarget::Revoke();
}

BOOL COleDropTarget::Register(CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd)
        return FALSE;
    static std::once_flag handler_once;
    std::call_once(handler_once, [] { qvp::ui::SetForeignDropHandler(&qvp::clip::DeliverOutsideDrop); });
    auto& targets = qvp::clip::DropTargets();
    auto it = targets.find(wnd->m_hWnd);
    // A window has one target. A second one is refused, while registering the same target again
    // succeeds.
    if (it != targets.end() && it->second != this)
        return FALSE;
    // A target serves one window at a time; registering it elsewhere drops its old entry, which
    // Revoke could no longer find through m_hWnd.
    if (m_hWnd && m_hWnd != wnd->m_hWnd)
        targets.erase(m_hWnd);
    m_hWnd = wnd->m_hWnd;
    targets[m_hWnd] = this;
    return TRUE;
}

void COleDropTarget::Revoke() {
    if (!m_hWnd)
        return;
    auto& targets = qvp::clip::DropTargets();
    auto it = targets.find(m_hWnd);
    if (it != targets.end() && it->second == this)
        targets.erase(it);
    m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) {
    // A derived target that overrides just OnDragOver thereby answers for entering too.
    return OnDragOver(wnd, data, keys, point);
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) {
    return FALSE;
}

DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    return static_cast<DROPEFFECT>(-1);
}

void COleDropTarget::OnDragLeave(CWnd*) {}

DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}
