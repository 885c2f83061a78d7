// The QVS_ functions over the bound settings store, and the theme and item-number look-ups
// built on them. Any thread may read; the UI thread and the settings manager write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys/thread_annotations.h"
#include "util/settings_tree.h"
#include "util/util_export.h"

#include <pthread.h>

// A reader/writer lock that prefers writers, so that readers on worker threads cannot starve
// the UI thread's writes. A pthread lock rather than the base library's event-based one,
// because every cell of every paint takes it. Not re-entrant in either mode.
class QV_UTIL_API CAPABILITY("mutex") CQVSettingsLock {
public:
    CQVSettingsLock();
    ~CQVSettingsLock();
    CQVSettingsLock(const CQVSettingsLock&) = delete;
    CQVSettingsLock& operator=(const CQVSettingsLock&) = delete;

    void lock_shared() ACQUIRE_SHARED() { pthread_rwlock_rdlock(&m_lock); }
    void unlock_shared() RELEASE_SHARED() { pthread_rwlock_unlock(&m_lock); }
    void lock() ACQUIRE() { pthread_rwlock_wrlock(&m_lock); }
    void unlock() RELEASE() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock;
};

// Guards the binding made by QVS_Init and the content of every store, tree, key and attribute
// reached through it. The QVS_ functions take it themselves; the settings manager holds it
// for writing while it changes a bound store directly, and unbinds a store before deleting it.
QV_UTIL_API CQVSettingsLock& QVS_SettingsLock();

// The item display attributes of the quote views, copied as 32 bits.
struct QV_UTIL_API tagItemNoAttr {
    uint32_t bits = 0;
};

QV_UTIL_API void QVS_Init(CQVSettings* store);

QV_UTIL_API CQVAttrTreeNode* QVS_CreateRootKey(const std::string& name);
QV_UTIL_API int QVS_HasRootKey(const std::string& name);
QV_UTIL_API CQVAttrTreeNode* QVS_GetRootKey(const std::string& name);
QV_UTIL_API CQVAttrTreeNode* QVS_CreateKey(CQVAttrTreeNode* parent, const std::string& name);
QV_UTIL_API int QVS_HasKey(CQVAttrTreeNode* parent, const std::string& name);
QV_UTIL_API CQVAttrTreeNode* QVS_GetKey(CQVAttrTreeNode* parent, const std::string& name);
QV_UTIL_API int QVS_HasKey(const std::string& root, const std::string& name);
QV_UTIL_API CQVAttrTreeNode* QVS_GetKey(const std::string& root, const std::string& name);
QV_UTIL_API int QVS_HasKey(const std::string& root, const std::string& name1, const std::string& name2);
QV_UTIL_API CQVAttrTreeNode* QVS_GetKey(const std::string& root, const std::string& name1, const std::string& name2);
QV_UTIL_API int QVS_HasKey(const std::string& root, const std::string& name1, const std::string& name2,
               const std::string& name3);
QV_UTIL_API CQVAttrTreeNode* QVS_GetKey(const std::string& root, const std::string& name1, const std::string& name2,
                            const std::string& name3);
QV_UTIL_API CQVAttrTreeNode* QVS_GetKeyFirstChild(CQVAttrTreeNode* key);
QV_UTIL_API CQVAttrTreeNode* QVS_GetKeySibling(CQVAttrTreeNode* key);
QV_UTIL_API std::string QVS_GetKeyName(CQVAttrTreeNode* key);

QV_UTIL_API int QVS_HasAttr(CQVAttrTreeNode* key, const std::string& name);
QV_UTIL_API int QVS_GetAttrType(CQVAttrTreeNode* key, const std::string& name);
QV_UTIL_API int QVS_GetIntAttr(CQVAttrTreeNode* key, const std::string& name, int def);
QV_UTIL_API double QVS_GetDoubleAttr(CQVAttrTreeNode* key, const std::string& name, double def);
QV_UTIL_API std::string QVS_GetStringAttr(CQVAttrTreeNode* key, const std::string& name, const std::string& def);
QV_UTIL_API COLORREF QVS_GetColorAttr(CQVAttrTreeNode* key, const std::string& name, COLORREF def);
// Still owned by the attribute.
QV_UTIL_API CFont* QVS_GetFontAttr(CQVAttrTreeNode* key, const std::string& name);
QV_UTIL_API int QVS_GetBinaryAttrLen(CQVAttrTreeNode* key, const std::string& name);
// Still owned by the attribute.
QV_UTIL_API unsigned char* QVS_GetBinaryAttr(CQVAttrTreeNode* key, const std::string& name);
QV_UTIL_API int64_t QVS_GetInt64Attr(CQVAttrTreeNode* key, const std::string& name, int64_t def);

// 1 when stored; 0 when no store is bound, the key is null or stray, or the name is held by
// an attribute of another type. The font and block setters take ownership only on 1.
QV_UTIL_API int QVS_SetIntAttr(CQVAttrTreeNode* key, const std::string& name, int value);
QV_UTIL_API int QVS_SetDoubleAttr(CQVAttrTreeNode* key, const std::string& name, double value);
QV_UTIL_API int QVS_SetStringAttr(CQVAttrTreeNode* key, const std::string& name, const std::string& value);
QV_UTIL_API int QVS_SetColorAttr(CQVAttrTreeNode* key, const std::string& name, COLORREF value);
QV_UTIL_API int QVS_SetFontAttr(CQVAttrTreeNode* key, const std::string& name, CFont* font);
QV_UTIL_API int QVS_SetBinaryAttr(CQVAttrTreeNode* key, const std::string& name, unsigned char* data, int length);
QV_UTIL_API int QVS_SetInt64Attr(CQVAttrTreeNode* key, const std::string& name, int64_t value);

// Font of key "Sys"/"Font" by name, else the one named by its "_def_sysfont"; owned by the store.
QV_UTIL_API CFont* QV_GetSysFont(const std::string& name);
QV_UTIL_API int QV_GetSysColorMode();
// Paint-path look-up of key "Sys"/"Color": no allocation.
QV_UTIL_API COLORREF QV_GetSysColor(const std::string& name, COLORREF def);
QV_UTIL_API std::string QV_GetItemNoName(uint16_t item);
QV_UTIL_API std::string QV_GetItemNoShortName(uint16_t item);
QV_UTIL_API int QV_GetServiceItemNoAttribute(uint8_t service, uint16_t item, tagItemNoAttr& out);

// Reads the keys below one key under a single hold of the read lock, each key's tree checked
// once instead of at every read: the menu build reads every item of a large tree. While it
// lives its owner calls no QVS_ function (the lock is not re-entrant). Values read stay valid
// until it goes.
class QV_UTIL_API SCOPED_CAPABILITY CQVSettingsReader {
public:
    CQVSettingsReader() ACQUIRE_SHARED(QVS_SettingsLock());
    ~CQVSettingsReader() RELEASE();
    CQVSettingsReader(const CQVSettingsReader&) = delete;
    CQVSettingsReader& operator=(const CQVSettingsReader&) = delete;

    // The key when it belongs to the bound store, else null; the keys below it may then be read.
    CQVAttrTreeNode* Checked(CQVAttrTreeNode* key) const REQUIRES_SHARED(QVS_SettingsLock());
    // Each attribute of the key, newest first.
    template <class Fn>
    void ForEachAttr(const CQVAttrTreeNode* key, Fn fn) const REQUIRES_SHARED(QVS_SettingsLock()) {
        for (const CQVBaseAttr* attr = key->m_firstAttr; attr; attr = attr->m_next)
            fn(*attr);
    }
    // The value when the attribute is of that type, else null.
    static const int32_t* IntOf(const CQVBaseAttr& attr) {
        return attr.m_type == CQVIntAttr::kType ? &static_cast<const CQVIntAttr&>(attr).m_value : nullptr;
    }
    static const std::string* StringOf(const CQVBaseAttr& attr) {
        return attr.m_type == CQVStringAttr::kType ? &static_cast<const CQVStringAttr&>(attr).m_value : nullptr;
    }
    int Int(const CQVAttrTreeNode* key, std::string_view name, int def) const REQUIRES_SHARED(QVS_SettingsLock());
    // Empty when absent or not a string.
    std::string_view Text(const CQVAttrTreeNode* key, std::string_view name) const
        REQUIRES_SHARED(QVS_SettingsLock());
};
