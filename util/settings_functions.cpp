// The QVS_ functions: every one takes the settings lock once and works on the bound store.
#include "util/settings_functions.h"

#include <cstdio>

#include "util/internal/util_log.h"

namespace {

// Reads and writes settings in one bound store, g_store, whose trees hold keys and whose keys hold
// typed attributes. A lookup goes from the store to the tree that owns the key and then to the
// attribute, under a shared hold of one lock; a change takes that lock exclusively. QVS_Init has
// to bind a store first: until then lookups by key find nothing and setters return 0. Setters
// gather what a log line needs under the lock and write it afterwards. CQVSettingsReader keeps the
// shared lock for its whole lifetime, so several reads through it see one state.
CQVSettings* g_store GUARDED_BY(QVS_SettingsLock()) = nullptr;

// Shared hold for one scope, so an early return still unlocks. The annotations let Clang's thread
// safety analysis report a REQUIRES_SHARED helper that is called without a hold.
class SCOPED_CAPABILITY ReadHold {
public:
    ReadHold() ACQUIRE_SHARED(QVS_SettingsLock()) { QVS_SettingsLock().lock_shared(); }
    ~ReadHold() RELEASE() { QVS_SettingsLock().unlock_shared(); }
    // A copy would unlock a second time in its destructor.
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;
};

// Exclusive hold for one scope. Not to be opened by a thread that already holds the lock in either
// mode, because it would wait for itself.
class SCOPED_CAPABILITY WriteHold {
public:
    WriteHold() ACQUIRE(QVS_SettingsLock()) { QVS_SettingsLock().lock(); }
    ~WriteHold() RELEASE() { QVS_SettingsLock().unlock(); }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;
};

// The helpers below run with the lock held.

CQVAttrTreeNode* RootOf(std::string_view name) REQUIRES_SHARED(QVS_SettingsLock()) {
    CQVAttrTree* tree = g_store ? g_store->FindTree(name) : nullptr;
    return tree ? tree->GetRoot() : nullptr;
}

CQVAttrTreeNode* ChildOf(const CQVAttrTreeNode* parent, std::string_view name) REQUIRES_SHARED(QVS_SettingsLock()) {
    // The store is asked for the key's tree first, so a null or stray key ends here as null and
    // FindChild runs just on a key the store knows.
    CQVAttrTree* tree = g_store ? g_store->TreeOfKey(parent) : nullptr;
    return tree ? tree->FindChild(parent, name) : nullptr;
}

CQVAttrTreeNode* KeyBelow(std::string_view root, std::initializer_list<std::string_view> names) REQUIRES_SHARED(QVS_SettingsLock()) {
    CQVAttrTreeNode* key = RootOf(root);
    // Goes down one level per name and stops at the first one missing. Root "SEV" with {"0A",
    // "17"} finds the root, then its child "0A", then that key's child "17".
    for (std::string_view name : names) {
        if (!key) {
            break;
        }
        key = ChildOf(key, name);
    }
    return key;
}

CQVBaseAttr* AttrOf(const CQVAttrTreeNode* key, std::string_view name) REQUIRES_SHARED(QVS_SettingsLock()) {
    CQVAttrTree* tree = g_store ? g_store->TreeOfKey(key) : nullptr;
    return tree ? tree->FindAttrOf(key, name) : nullptr;
}

// The tree "Sys" and its key of that name, found with one store search: the theme look-ups
// run for every painted cell.
struct SysKey {
    // The caller must hold the lock for as long as it uses the object or a pointer got from it,
    // since both point into the store.
    explicit SysKey(std::string_view name) REQUIRES_SHARED(QVS_SettingsLock()) {
        tree = g_store ? g_store->FindTree("Sys") : nullptr;
        key = tree && tree->GetRoot() ? tree->FindChild(tree->GetRoot(), name) : nullptr;
    }
    template <class A>
    const A* Attr(std::string_view name) const {
        // A non-null key implies a non-null tree, so testing the key is enough.
        CQVBaseAttr* attr = key ? tree->FindAttrOf(key, name) : nullptr;
        // The type tag is compared before the cast; an attribute of another type counts as absent.
        return attr && attr->m_type == A::kType ? static_cast<const A*>(attr) : nullptr;
    }

    CQVAttrTree* tree;
    CQVAttrTreeNode* key;
};

template <class A>
const A* TypedAttrOf(const CQVAttrTreeNode* key, std::string_view name) REQUIRES_SHARED(QVS_SettingsLock()) {
    CQVBaseAttr* attr = AttrOf(key, name);
    return attr && attr->m_type == A::kType ? static_cast<const A*>(attr) : nullptr;
}

// The result is copied out while the hold is still alive, because locals are destroyed after the
// return value is made. For a font this copies the pointer, not the font. A has to be named by the
// caller: it cannot be deduced from decltype(A::m_value).
template <class A>
auto GetValue(CQVAttrTreeNode* key, std::string_view name, decltype(A::m_value) def) {
    ReadHold hold;
    const A* attr = TypedAttrOf<A>(key, name);
    return attr ? attr->m_value : def;
}

// Why a setter stored nothing; the line is written after the lock is released. Values are
// never logged.
struct Refusal {
    // The path and heldType are filled in for kTypeClash alone; the other reasons are logged with
    // the attribute name the setter was given.
    enum { kNone, kUnbound, kStrayKey, kTypeClash } what = kNone;
    std::string path;
    int heldType = 0;
};

void LogRefusal(const Refusal& refusal, int type, const std::string& name) {
    switch (refusal.what) {
        case Refusal::kNone:
            break;
        case Refusal::kUnbound:
            QVUtilLog().Detail("settings: attribute [%s] not set: no store is bound", name.c_str());
            break;
        case Refusal::kStrayKey:
            QVUtilLog().Warn("settings: attribute [%s] not set: the key is null or not in the store",
                             name.c_str());
            break;
        case Refusal::kTypeClash:
            QVUtilLog().Warn("settings: attribute [%s] holds type %d, a value of type %d refused",
                             refusal.path.c_str(), refusal.heldType, type);
            break;
    }
}

template <class A>
int SetValue(CQVAttrTreeNode* key, const std::string& name, decltype(A::m_value) value) {
    // Declared outside the locked block so that the reason outlives the hold and can be logged
    // without it.
    Refusal refusal;
    {
        WriteHold hold;
        CQVAttrTree* tree = g_store ? g_store->TreeOfKey(key) : nullptr;
        if (tree && tree->SetAttr<A>(key, name, std::move(value))) {
            return 1;
        }
        // The tree is null without a store too, so the unbound case is tested before the stray
        // key.
        if (!g_store) {
            refusal.what = Refusal::kUnbound;
        } else if (!tree) {
            refusal.what = Refusal::kStrayKey;
        } else {
            refusal.what = Refusal::kTypeClash;
            // Copied into a string because the view belongs to a temporary that is gone after this
            // statement.
            refusal.path = CQVSettingsPath(key, name).view();
            CQVBaseAttr* held = tree->FindAttrOf(key, name);
            // For an int refused by a string attribute, this is the string's type tag, and
            // LogRefusal prints it beside the int's.
            refusal.heldType = held ? held->m_type : 0;
        }
    }
    LogRefusal(refusal, A::kType, name);
    return 0;
}

}  // namespace

CQVSettingsLock::CQVSettingsLock() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    // This glibc kind holds new readers back once a writer is waiting, so a steady flow of reads
    // cannot starve a setter. The price is that a thread must not take the shared lock twice: if a
    // writer queues up between the two, the second lock waits for the writer and the writer waits
    // for the first.
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&m_lock, &attr);
    pthread_rwlockattr_destroy(&attr);
}

CQVSettingsLock::~CQVSettingsLock() {
    pthread_rwlock_destroy(&m_lock);
}

CQVSettingsLock& QVS_SettingsLock() {
    // Built on the first call, so the lock is ready even for code that runs during static
    // initialisation elsewhere.
    static CQVSettingsLock lock;
    return lock;
}

// The pointer is swapped under the exclusive lock, so no reader is halfway through the old store
// when it changes. Neither store is deleted here; a null store unbinds.
void QVS_Init(CQVSettings* store) {
    CQVSettings* previous;
    {
        WriteHold hold;
        previous = g_store;
        g_store = store;
    }
    if (!store) {
        QVUtilLog().Event("settings: store unbound");
    } else if (previous && previous != store) {
        QVUtilLog().Event("settings: store replaced");
    } else {
        QVUtilLog().Event("settings: store bound");
    }
}

CQVAttrTreeNode* QVS_CreateRootKey(const std::string& name) {
    CQVAttrTreeNode* root;
    bool created;
    {
        WriteHold hold;
        if (!g_store) {
            return nullptr;
        }
        // Must be asked before CreateTree, after which the name would be found in either case. It
        // decides just whether the event is logged.
        created = g_store->FindTree(name) == nullptr;
        root = g_store->CreateTree(name)->GetRoot();
    }
    if (created) {
        QVUtilLog().Event("settings: root key [%s] created", name.c_str());
    }
    return root;
}

int QVS_HasRootKey(const std::string& name) {
    ReadHold hold;
    return g_store && g_store->FindTree(name) ? 1 : 0;
}

CQVAttrTreeNode* QVS_GetRootKey(const std::string& name) {
    ReadHold hold;
    return RootOf(name);
}

// Unlike QVS_CreateRootKey, this returns null when the path exists, so a caller that wants the
// existing key has to ask QVS_GetKey.
CQVAttrTreeNode* QVS_CreateKey(CQVAttrTreeNode* parent, const std::string& name) {
    std::string existing;
    bool stray = false;
    {
        WriteHold hold;
        if (!g_store) {
            return nullptr;
        }
        CQVAttrTree* tree = g_store->TreeOfKey(parent);
        if (tree) {
            if (CQVAttrTreeNode* key = tree->CreateKey(parent, name)) {
                return key;
            }
            // Both outcomes are noted under the lock and logged after it, as in SetValue.
            existing = CQVSettingsPath(parent, name).view();
        } else {
            stray = true;
        }
    }
    if (stray) {
        QVUtilLog().Warn("settings: key [%s] not created: the parent is null or not in the store",
                         name.c_str());
    } else {
        QVUtilLog().Detail("settings: key [%s] not created: the path exists", existing.c_str());
    }
    return nullptr;
}

int QVS_HasKey(CQVAttrTreeNode* parent, const std::string& name) {
    // No hold is taken here because QVS_GetKey takes its own, and a nested shared lock could
    // deadlock behind a waiting writer. The other QVS_HasKey forms do the same.
    return QVS_GetKey(parent, name) ? 1 : 0;
}

CQVAttrTreeNode* QVS_GetKey(CQVAttrTreeNode* parent, const std::string& name) {
    ReadHold hold;
    return ChildOf(parent, name);
}

int QVS_HasKey(const std::string& root, const std::string& name) {
    return QVS_GetKey(root, name) ? 1 : 0;
}

CQVAttrTreeNode* QVS_GetKey(const std::string& root, const std::string& name) {
    ReadHold hold;
    return KeyBelow(root, {name});
}

int QVS_HasKey(const std::string& root, const std::string& name1, const std::string& name2) {
    return QVS_GetKey(root, name1, name2) ? 1 : 0;
}

CQVAttrTreeNode* QVS_GetKey(const std::string& root, const std::string& name1, const std::string& name2) {
    ReadHold hold;
    return KeyBelow(root, {name1, name2});
}

int QVS_HasKey(const std::string& root, const std::string& name1, const std::string& name2,
               const std::string& name3) {
    return QVS_GetKey(root, name1, name2, name3) ? 1 : 0;
}

CQVAttrTreeNode* QVS_GetKey(const std::string& root, const std::string& name1, const std::string& name2,
                            const std::string& name3) {
    ReadHold hold;
    return KeyBelow(root, {name1, name2, name3});
}

CQVAttrTreeNode* QVS_GetKeyFirstChild(CQVAttrTreeNode* key) {
    ReadHold hold;
    // The key is looked up in the store before it is dereferenced. Null means either no child or a
    // key the store does not know.
    return g_store && g_store->TreeOfKey(key) ? key->m_firstChild : nullptr;
}

CQVAttrTreeNode* QVS_GetKeySibling(CQVAttrTreeNode* key) {
    ReadHold hold;
    // Walking children with QVS_GetKeyFirstChild and this takes the lock anew at each step, so
    // other threads may change the list in between.
    return g_store && g_store->TreeOfKey(key) ? key->m_nextSibling : nullptr;
}

std::string QVS_GetKeyName(CQVAttrTreeNode* key) {
    if (!key) {
        return {};
    }
    ReadHold hold;
    return key->m_name;
}

int QVS_HasAttr(CQVAttrTreeNode* key, const std::string& name) {
    ReadHold hold;
    return AttrOf(key, name) ? 1 : 0;
}

int QVS_GetAttrType(CQVAttrTreeNode* key, const std::string& name) {
    ReadHold hold;
    CQVBaseAttr* attr = AttrOf(key, name);
    return attr ? attr->m_type : 0;
}

int QVS_GetIntAttr(CQVAttrTreeNode* key, const std::string& name, int def) {
    return GetValue<CQVIntAttr>(key, name, def);
}

double QVS_GetDoubleAttr(CQVAttrTreeNode* key, const std::string& name, double def) {
    return GetValue<CQVDoubleAttr>(key, name, def);
}

// The thread that owns a reader must not call the QVS_ or QV_ functions while it lives, as they
// lock again; setters would wait for the reader itself.
CQVSettingsReader::CQVSettingsReader() {
    QVS_SettingsLock().lock_shared();
}

CQVSettingsReader::~CQVSettingsReader() {
    QVS_SettingsLock().unlock_shared();
}

// Int and Text go straight to the key without asking the store, so a key from outside is passed
// through here first.
CQVAttrTreeNode* CQVSettingsReader::Checked(CQVAttrTreeNode* key) const {
    return g_store && g_store->TreeOfKey(key) ? key : nullptr;
}

int CQVSettingsReader::Int(const CQVAttrTreeNode* key, std::string_view name, int def) const {
    const CQVBaseAttr* attr = CQVAttrTree::FindAttrOf(key, name);
    const int32_t* value = attr ? IntOf(*attr) : nullptr;
    return value ? *value : def;
}

std::string_view CQVSettingsReader::Text(const CQVAttrTreeNode* key, std::string_view name) const {
    const CQVBaseAttr* attr = CQVAttrTree::FindAttrOf(key, name);
    const std::string* value = attr ? StringOf(*attr) : nullptr;
    // The view points into the stored string, so it must not be used after the reader is gone. A
    // missing attribute and an empty text look the same.
    return value ? std::string_view(*value) : std::string_view();
}

// Not done through GetValue, which takes its default by value and would copy def even when the
// attribute exists.
std::string QVS_GetStringAttr(CQVAttrTreeNode* key, const std::string& name, const std::string& def) {
    ReadHold hold;
    const CQVStringAttr* attr = TypedAttrOf<CQVStringAttr>(key, name);
    return attr ? attr->m_value : def;
}

COLORREF QVS_GetColorAttr(CQVAttrTreeNode* key, const std::string& name, COLORREF def) {
    return GetValue<CQVColorAttr>(key, name, def);
}

CFont* QVS_GetFontAttr(CQVAttrTreeNode* key, const std::string& name) {
    return GetValue<CQVFontAttr>(key, name, nullptr);
}

int QVS_GetBinaryAttrLen(CQVAttrTreeNode* key, const std::string& name) {
    ReadHold hold;
    const CQVBinaryAttr* attr = TypedAttrOf<CQVBinaryAttr>(key, name);
    return attr ? attr->m_value.len : 0;
}

unsigned char* QVS_GetBinaryAttr(CQVAttrTreeNode* key, const std::string& name) {
    ReadHold hold;
    const CQVBinaryAttr* attr = TypedAttrOf<CQVBinaryAttr>(key, name);
    // Hands out the stored pointer, not a copy of the bytes; the length comes from
    // QVS_GetBinaryAttrLen.
    return attr ? attr->m_value.data : nullptr;
}

int64_t QVS_GetInt64Attr(CQVAttrTreeNode* key, const std::string& name, int64_t def) {
    return GetValue<CQVInt64Attr>(key, name, def);
}

int QVS_SetIntAttr(CQVAttrTreeNode* key, const std::string& name, int value) {
    return SetValue<CQVIntAttr>(key, name, value);
}

int QVS_SetDoubleAttr(CQVAttrTreeNode* key, const std::string& name, double value) {
    return SetValue<CQVDoubleAttr>(key, name, value);
}

int QVS_SetStringAttr(CQVAttrTreeNode* key, const std::string& name, const std::string& value) {
    return SetValue<CQVStringAttr>(key, name, value);
}

int QVS_SetColorAttr(CQVAttrTreeNode* key, const std::string& name, COLORREF value) {
    return SetValue<CQVColorAttr>(key, name, value);
}

int QVS_SetFontAttr(CQVAttrTreeNode* key, const std::string& name, CFont* font) {
    return SetValue<CQVFontAttr>(key, name, font);
}

int QVS_SetBinaryAttr(CQVAttrTreeNode* key, const std::string& name, unsigned char* data, int length) {
    return SetValue<CQVBinaryAttr>(key, name, QVByteBlock{data, length});
}

int QVS_SetInt64Attr(CQVAttrTreeNode* key, const std::string& name, int64_t value) {
    return SetValue<CQVInt64Attr>(key, name, value);
}

// One hold covers both look-ups, so the default's name and the font it names belong to the same
// state.
CFont* QV_GetSysFont(const std::string& name) {
    ReadHold hold;
    SysKey fonts("Font");
    if (const CQVFontAttr* font = fonts.Attr<CQVFontAttr>(name)) {
        return font->m_value;
    }
    // The default is a name, not a font: if "_def_sysfont" holds "Base", the font attribute "Base"
    // of the same key is returned.
    const CQVStringAttr* def = fonts.Attr<CQVStringAttr>("_def_sysfont");
    const CQVFontAttr* font = fonts.Attr<CQVFontAttr>(def ? std::string_view(def->m_value) : "");
    return font ? font->m_value : nullptr;
}

int QV_GetSysColorMode() {
    ReadHold hold;
    // The SysKey temporary ends with this statement, but the attribute lives in the store and the
    // hold keeps it valid for the next line.
    const CQVIntAttr* mode = SysKey("Color").Attr<CQVIntAttr>("ColorMode");
    return mode ? mode->m_value : 0;
}

COLORREF QV_GetSysColor(const std::string& name, COLORREF def) {
    ReadHold hold;
    const CQVColorAttr* colour = SysKey("Color").Attr<CQVColorAttr>(name);
    return colour ? colour->m_value : def;
}

namespace {

// The string attribute of key "INO"/item, or null.
const CQVStringAttr* ItemNoText(uint16_t item, std::string_view attr) REQUIRES_SHARED(QVS_SettingsLock()) {
    // The largest item, 65535, needs six bytes with its terminator. The key name is plain decimal
    // without padding, so item 7 is "INO"/"7".
    char number[8];
    std::snprintf(number, sizeof(number), "%d", item);
    return TypedAttrOf<CQVStringAttr>(KeyBelow("INO", {number}), attr);
}

}  // namespace

std::string QV_GetItemNoName(uint16_t item) {
    ReadHold hold;
    const CQVStringAttr* name = ItemNoText(item, "N");
    return name ? name->m_value : std::string();
}

std::string QV_GetItemNoShortName(uint16_t item) {
    ReadHold hold;
    const CQVStringAttr* shortName = ItemNoText(item, "S");
    // An empty short name counts as missing and falls back to "N". That is read through
    // ItemNoText, since QV_GetItemNoName would take the lock a second time.
    if (shortName && !shortName->m_value.empty()) {
        return shortName->m_value;
    }
    const CQVStringAttr* name = ItemNoText(item, "N");
    return name ? name->m_value : std::string();
}

int QV_GetServiceItemNoAttribute(uint8_t service, uint16_t item, tagItemNoAttr& out) {
    char serviceText[4];
    char itemText[8];
    // The service is two upper-case hex digits but the item is decimal: service 10 with item 10
    // gives "SEV"/"0A"/"10". Both are formatted before the lock is taken, which keeps the hold
    // short.
    std::snprintf(serviceText, sizeof(serviceText), "%02X", service);
    std::snprintf(itemText, sizeof(itemText), "%d", item);
    ReadHold hold;
    CQVAttrTreeNode* key = KeyBelow("SEV", {serviceText, itemText});
    if (!key) {
        // Here out is left untouched, so callers must check the result before reading it.
        return 0;
    }
    const CQVIntAttr* attr = TypedAttrOf<CQVIntAttr>(key, "A");
    // A key without an int attribute "A" still counts as found, with bits 0. The cast keeps the
    // bit pattern: a stored -1 becomes 0xFFFFFFFF.
    out.bits = attr ? static_cast<uint32_t>(attr->m_value) : 0;
    return 1;
}
