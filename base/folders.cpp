// Folder layout below the install root. One critical section guards every remembered path;
// name subfolders are combined and created outside it.
#include "base/folders.h"

#include <atomic>
#include <cstdio>
#include <string_view>

#include "base/core_log.h"
#include "base/lock.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"

namespace {

// Works out where the program's folders lie, makes them on first request and remembers the paths.
// A request takes the layout lock, settles the main folder, then climbs the parent links to a path
// already known and creates the missing folders from there down. Functions ending in _locked need
// that lock held by their caller, and the public getters hand out copies. An empty string means
// "not known yet" throughout the cache, so a failed folder is tried again on the next request.
// qvSetInstallRoot empties the cache, after which every path is worked out afresh.
enum Kind {
    kDB,
    kSys,
    kLog,
    kDat,
    kMemory,
    kTick,
    kOBOTick,
    kMin,
    kTmk,
    kHistory,
    kOrderDetail,
    kSignal,
    kRank,
    kNewsCat,
    kNewsBiz,
    kNewsSym,
    kNewsHdl,
    kNewsStory,
    kFileDownloadSys,
    kKindCount
};

// Folders without a subfolder per market. The values index both kSingles and Layout::singles.
enum Single { kInfo, kTemp, kUser, kFileDownload, kSingleCount };

// The links must stay free of cycles, since resolving a folder first resolves its parent. The
// longest chain is Cat, Info, Dat, main.
enum class Parent { kMain, kDat, kInfo, kFileDownload };

struct KindDef {
    const char* name;
    Parent parent;
};

// Rows stand in the order of Kind, which indexes them. A swapped row still compiles and sends a
// kind to the wrong folder; a row left out leaves a null name at the end.
constexpr KindDef kKinds[kKindCount] = {
    {"DB", Parent::kMain},     {"Sys", Parent::kMain},         {"Log", Parent::kMain},
    {"Dat", Parent::kMain},    {"Memory", Parent::kDat},       {"Tick", Parent::kDat},
    {"OBOTick", Parent::kDat}, {"Min", Parent::kDat},          {"Tmk", Parent::kDat},
    {"History", Parent::kDat}, {"OrderDetail", Parent::kDat},  {"Signal", Parent::kDat},
    {"Rank", Parent::kDat},    {"Cat", Parent::kInfo},  // the three news index kinds share one folder
    {"Cat", Parent::kInfo},    {"Cat", Parent::kInfo},         {"Hdl", Parent::kInfo},
    {"Story", Parent::kInfo},  {"Sys", Parent::kFileDownload},
};

// In the order of Single, for the same reason as kKinds.
constexpr KindDef kSingles[kSingleCount] = {
    {"Info", Parent::kDat},
    {"Temp", Parent::kMain},
    {"User", Parent::kMain},
    {"FileDownload", Parent::kMain},
};

struct Layout {
    qvb::CriticalSection lock{1024};
    // Everything below is guarded by lock.
    std::string root;  // set by qvSetInstallRoot, else empty
    // Empty until compute_main succeeds.
    std::string main;
    std::string bin;
    std::string singles[kSingleCount];
    // The second index is the market byte, so 256 entries cover each possible value without a
    // range check. Entry 0 is the kind's own folder, the parent of its market folders.
    std::string tables[kKindCount][256];
};

// Atomic, so that qvInstallRootGeneration can read it without the layout lock.
std::atomic<unsigned> g_generation{0};

Layout& layout() {
    static Layout* l = new Layout;  // never destroyed: logs may ask for folders during exit
    return *l;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The folder as it stands on disk, made when missing: an existing folder spelt in another
// letter case is answered as it is spelt there. Empty when the folder cannot be made (a name
// too long, no rights), so that no caller is handed a path that does not exist.
std::string make_folder(const std::string& path) {
    // Not logged: the log asks for its own folder here. CreateDirs tells stderr why.
    if (!qvp::CreateDirs(path)) {
        // The empty answer goes into the cache entry, which therefore still counts as unknown.
        return {};
    }
    return qvp::ResolvePath(path);
}

// Main and program folder from the program's folder; false when there is none.
bool compute_main(Layout& l) {
    // A root that was set wins over the program's folder. The program folder stays empty here, and
    // qvGetBinPath fills it in later.
    if (!l.root.empty()) {
        l.main = l.root;
        return true;
    }
    std::string dir = qvp::ProgramDir();
    // Stops at one character so that a lone "/" is not reduced to nothing.
    while (dir.size() > 1 && is_separator(dir.back())) {
        dir.pop_back();
    }
    if (dir.empty() || dir == "/") {
        l.main = l.bin = "/";
        return true;
    }
    const size_t slash = dir.find_last_of("/\\");
    if (slash == std::string::npos) {
        return false;  // not an absolute path: nothing sensible to anchor the layout on
    }
    const std::string last = dir.substr(slash + 1);
    l.bin = dir;
    // A program in /opt/app/Bin gets main /opt/app, with "bin" in any letter case accepted. A
    // program in /opt/app itself uses that folder for both.
    if (qvp::AsciiCompareNoCase(last, "Bin") == 0) {
        // For "/Bin" the part before the slash is empty, which would read as "not known yet", so
        // the root is named outright.
        l.main = slash == 0 ? "/" : dir.substr(0, slash);
    } else {
        l.main = dir;
    }
    return true;
}

// Callers hold the lock.
const std::string& main_locked(Layout& l) {
    if (l.main.empty()) {
        compute_main(l);
    }
    return l.main;
}

// Declared ahead because these two and parent_locked call each other. The recursion ends at
// Parent::kMain.
const std::string& kind_locked(Layout& l, Kind kind, unsigned char market);
const std::string& single_locked(Layout& l, Single s);

std::string parent_locked(Layout& l, Parent p) {
    switch (p) {
        case Parent::kMain:
            return main_locked(l);
        case Parent::kDat:
            return kind_locked(l, kDat, 0);
        case Parent::kInfo:
            return single_locked(l, kInfo);
        case Parent::kFileDownload:
            return single_locked(l, kFileDownload);
    }
    return {};
}

// The reference points into the cache and holds only while the lock is held, because
// qvSetInstallRoot clears the entry.
const std::string& single_locked(Layout& l, Single s) {
    std::string& entry = l.singles[s];
    if (entry.empty()) {
        const std::string parent = parent_locked(l, kSingles[s].parent);
        if (!parent.empty()) {
            entry = make_folder(qvCombinePath(parent, kSingles[s].name));
        }
    }
    return entry;
}

// Market 10 of kTick ends as Dat/Tick/000A below the main folder, while market 0 answers Dat/Tick
// itself. The answer is empty when any folder on the way could not be made, and the reference is
// good only under the lock.
const std::string& kind_locked(Layout& l, Kind kind, unsigned char market) {
    std::string* table = l.tables[kind];
    if (!table[market].empty()) {
        return table[market];
    }
    // The kind's own folder has to exist first, because the market folder is created inside it.
    if (table[0].empty()) {
        const std::string parent = parent_locked(l, kKinds[kind].parent);
        if (parent.empty()) {
            return table[0];
        }
        table[0] = make_folder(qvCombinePath(parent, kKinds[kind].name));
        if (table[0].empty()) {
            return table[0];
        }
    }
    if (market != 0) {
        char digits[8];
        // Four uppercase hex digits, so 10 gives "000A" and 255 gives "00FF"; with the terminating
        // zero that fits the buffer. These names are the layout on disk, and another format would
        // no longer find existing folders.
        std::snprintf(digits, sizeof digits, "%04X", unsigned{market});
        table[market] = make_folder(qvCombinePath(table[0], digits));
    }
    return table[market];
}

std::string kind_path(Kind kind, unsigned char market) {
    Layout& l = layout();
    qvb::ScopedLock guard(l.lock);
    if (main_locked(l).empty()) {
        return {};
    }
    // The string is copied for the return before guard releases the lock, so a later change of
    // root cannot touch the caller's value.
    return kind_locked(l, kind, market);
}

std::string single_path(Single s) {
    Layout& l = layout();
    qvb::ScopedLock guard(l.lock);
    if (main_locked(l).empty()) {
        return {};
    }
    return single_locked(l, s);
}

// folder/name; empty when name could climb out of folder or name a deeper path, and folder alone
// when either is empty.
std::string checked_subfolder(const std::string& folder, const std::string& name, const char* what) {
    // An empty folder means an earlier step failed, and that failure is passed on. An empty name
    // asks for the folder itself.
    if (folder.empty() || name.empty()) {
        return folder;
    }
    if (!qvp::IsPlainComponent(name)) {
        // The layout lock is not held at this point, so the log can ask for its own folder while
        // writing the line.
        QVCoreLog().Warn("folders: %s name [%s] is not a plain folder name, refused", what, name.c_str());
        return {};
    }
    return qvCombinePath(folder, name);
}

// folder/name as checked_subfolder answers it, created.
std::string name_subfolder(const std::string& folder, const std::string& name, const char* what) {
    const std::string path = checked_subfolder(folder, name, what);
    // Equal paths mean there was no name to add, and folder was already made by the getter that
    // supplied it.
    return path.empty() || path == folder ? path : make_folder(path);
}

// folder/name as checked_subfolder answers it, looked up, never made.
std::string name_subfolder_for_read(const std::string& folder, const std::string& name, const char* what) {
    const std::string path = checked_subfolder(folder, name, what);
    return path.empty() || path == folder ? path : qvp::ResolvePath(path);
}

}  // namespace

std::string qvGetMainPath() {
    Layout& l = layout();
    qvb::ScopedLock guard(l.lock);
    return main_locked(l);
}

std::string qvGetBinPath() {
    Layout& l = layout();
    qvb::ScopedLock guard(l.lock);
    if (main_locked(l).empty()) {
        return {};
    }
    // Reached with an empty program folder only when an install root is set; Bin is then made
    // below that root. Otherwise the answer is the folder the program runs from, whatever its
    // name.
    if (l.bin.empty()) {
        l.bin = make_folder(qvCombinePath(l.main, "Bin"));
    }
    return l.bin;
}

// An empty root returns the layout to the program's own folder. Paths handed out earlier are
// copies and keep naming the old root; callers can notice the change through
// qvInstallRootGeneration.
void qvSetInstallRoot(const std::string& root) {
    Layout& l = layout();
    qvb::ScopedLock guard(l.lock);
    l.root = root;
    while (l.root.size() > 1 && is_separator(l.root.back())) {
        l.root.pop_back();
    }
    // Every remembered path derives from the root, so all of them go under one hold of the lock.
    // An entry left behind would mix folders of two roots.
    l.main.clear();
    l.bin.clear();
    // Raised under the lock: a caller that sees the new number and then asks for a path waits
    // until the old entries are gone.
    g_generation.fetch_add(1, std::memory_order_release);
    for (auto& s : l.singles) {
        s.clear();
    }
    for (auto& table : l.tables) {
        for (auto& entry : table) {
            entry.clear();
        }
    }
}

unsigned qvInstallRootGeneration() {
    return g_generation.load(std::memory_order_acquire);
}

// Leading separators of relative are skipped, so "/a" with "/b" gives "/a/b" and not "/b". An
// empty base gives an empty result, which keeps a failed lookup from turning into a path at the
// file system root. An empty relative leaves base with a separator at its end.
std::string qvCombinePath(const std::string& base, const std::string& relative) {
    if (base.empty()) {
        return {};
    }
    size_t start = 0;
    while (start < relative.size() && is_separator(relative[start])) {
        ++start;
    }
    std::string out = base;
    if (!is_separator(out.back())) {
        out += '/';
    }
    out.append(relative, start, std::string::npos);
    return out;
}

// In this getter and the similar ones below, market 0 asks for the kind's own folder and any other
// value for its market subfolder, made if missing. An empty string means no folder could be had.
std::string qvGetDBPath(const unsigned char& market) {
    return kind_path(kDB, market);
}
std::string qvGetSysPath(const unsigned char& market) {
    return kind_path(kSys, market);
}
std::string qvGetLogPath(const unsigned char& market) {
    return kind_path(kLog, market);
}
std::string qvGetDatPath(const unsigned char& market) {
    return kind_path(kDat, market);
}
std::string qvGetMemoryPath(const unsigned char& market) {
    return kind_path(kMemory, market);
}
std::string qvGetTickPath(const unsigned char& market) {
    return kind_path(kTick, market);
}
std::string qvGetOBOTickPath(const unsigned char& market) {
    return kind_path(kOBOTick, market);
}
std::string qvGetMinFilePath(const unsigned char& market) {
    return kind_path(kMin, market);
}
std::string qvGetTmkFilePath(const unsigned char& market) {
    return kind_path(kTmk, market);
}
std::string qvGetHistoryPath(const unsigned char& market) {
    return kind_path(kHistory, market);
}
std::string qvGetOrderDetailPath(const unsigned char& market) {
    return kind_path(kOrderDetail, market);
}
std::string qvGetSignalPath(const unsigned char& market) {
    return kind_path(kSignal, market);
}
std::string qvGetRankPath(const unsigned char& market) {
    return kind_path(kRank, market);
}
// The category, business and symbol indexes answer the same path for the same market, since their
// kKinds rows agree; files kept there need names that tell them apart.
std::string qvGetNewsCatIdxPath(const unsigned char& market) {
    return kind_path(kNewsCat, market);
}
std::string qvGetNewsBizIdxPath(const unsigned char& market) {
    return kind_path(kNewsBiz, market);
}
std::string qvGetNewsSymIdxPath(const unsigned char& market) {
    return kind_path(kNewsSym, market);
}
std::string qvGetNewsHeadLinePath(const unsigned char& market) {
    return kind_path(kNewsHdl, market);
}
std::string qvGetNewsStoryPath(const unsigned char& market) {
    return kind_path(kNewsStory, market);
}
std::string qvGetFileDownloadSysPath(const unsigned char& market) {
    return kind_path(kFileDownloadSys, market);
}

// Market 10 with the name "ABC" gives Dat/Tick/000A/ABC below the main folder. Only the part up to
// the market is remembered, so each call goes to the disk for the name.
std::string qvGetTickPath(const unsigned char& market, const std::string& name) {
    return name_subfolder(qvGetTickPath(market), name, "tick");
}
std::string qvGetOBOTickPath(const unsigned char& market, const std::string& name) {
    return name_subfolder(qvGetOBOTickPath(market), name, "order-by-order tick");
}
std::string qvGetMinFilePath(const unsigned char& market, const std::string& name) {
    return name_subfolder(qvGetMinFilePath(market), name, "minute");
}
std::string qvGetTmkFilePath(const unsigned char& market, const std::string& name) {
    return name_subfolder(qvGetTmkFilePath(market), name, "TMK");
}
std::string qvGetSignalPath(const unsigned char& market, const std::string& name) {
    return name_subfolder(qvGetSignalPath(market), name, "signal");
}
std::string qvGetRankPath(const unsigned char& market, const std::string& name) {
    return name_subfolder(qvGetRankPath(market), name, "rank");
}
std::string qvGetNewsHeadLinePath(const unsigned char& market, const std::string& name) {
    return name_subfolder(qvGetNewsHeadLinePath(market), name, "headline");
}
std::string qvGetNewsStoryPath(const unsigned char& market, const std::string& name) {
    return name_subfolder(qvGetNewsStoryPath(market), name, "story");
}
// Only the name is looked up without being made; the market folder above it is still created by
// the inner getter.
std::string qvGetTickPathForRead(const unsigned char& market, const std::string& name) {
    return name_subfolder_for_read(qvGetTickPath(market), name, "tick");
}
std::string qvGetMinFilePathForRead(const unsigned char& market, const std::string& name) {
    return name_subfolder_for_read(qvGetMinFilePath(market), name, "minute");
}
std::string qvGetTmkFilePathForRead(const unsigned char& market, const std::string& name) {
    return name_subfolder_for_read(qvGetTmkFilePath(market), name, "TMK");
}
std::string qvGetLogPath(const std::string& name) {
    return name_subfolder(qvGetLogPath(0), name, "log");
}
// An empty user name answers the shared User folder itself, not an error.
std::string qvGetUserDocumentPath(const std::string& user_name) {
    return name_subfolder(single_path(kUser), user_name, "user");
}

namespace {

// The history folder's subfolder for the type character, or empty when the character cannot
// name one.
std::string history_type_folder(const std::string& folder, unsigned char type) {
    constexpr std::string_view kNotInNames = "\"\\/:*?<>|";
    // Accepts printable ASCII other than space, less the characters that Windows forbids in file
    // names.
    if (folder.empty() || type < 33 || type > 126 ||
        kNotInNames.find(static_cast<char>(type)) != std::string_view::npos) {
        return {};
    }
    return qvCombinePath(folder, std::string(1, static_cast<char>(type)));
}

}  // namespace

std::string qvGetHistoryPath(const unsigned char& market, unsigned char type) {
    const std::string folder = qvGetHistoryPath(market);
    const std::string sub = history_type_folder(folder, type);
    // A type that cannot name a folder falls back to the market's history folder, so the caller
    // gets no sign that the type was not used.
    return sub.empty() ? folder : make_folder(sub);
}

// Has the same fallback as qvGetHistoryPath, but the type folder is not created when missing.
std::string qvGetHistoryPathForRead(const unsigned char& market, unsigned char type) {
    const std::string folder = qvGetHistoryPath(market);
    const std::string sub = history_type_folder(folder, type);
    return sub.empty() ? folder : qvp::ResolvePath(sub);
}

std::string qvGetInfoPath() {
    return single_path(kInfo);
}
std::string qvGetTempPath() {
    return single_path(kTemp);
}
std::string qvGetFileDownloadPath() {
    return single_path(kFileDownload);
}
