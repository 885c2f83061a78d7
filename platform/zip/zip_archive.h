// Reading ZIP packages on libzip and unpacking them into one folder that nothing may leave: the
// download tools, logon packages and the updater share this one extractor. An archive is checked
// whole before any entry is written. One archive belongs to one thread at a time.
#pragma once

#include "platform/sys/platform_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvp {

struct ZipLimits {
    uint64_t max_entries = 100000;
    uint64_t max_bytes = 4ull << 30;  // the inflated size of all entries together
};

// How an entry is written. The defaults suit downloads: never executable, left to the cache.
struct ZipExtractOptions {
    // A new file takes the entry's permission bits without set-id or sticky bits (0644 when the
    // entry has none); a file it replaces keeps its mode. For installing programs.
    bool entry_modes = false;
    // The file's bytes reach the disk before it is renamed in.
    bool flush = false;
};

class QV_PLATFORM_API CZipArchive {
public:
    CZipArchive();
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Opens the archive at path (GBK) for reading; false when it is not a readable ZIP.
    bool Open(const std::string& path);
    // Opens an archive held in memory; the archive keeps the bytes.
    bool OpenBytes(std::string bytes);
    void Close();
    size_t GetCount() const;

    // Every entry's name must stay inside the folder ("\" reads as "/"; no absolute name, drive
    // letter or ".."), no entry may be a link, and the count and declared sizes must keep within
    // the limits. False with the reason in LastError; nothing is written either way.
    bool CheckEntries(const ZipLimits& limits);
    // Writes entry index under folder (GBK), keeping its stored path: made beside its target
    // without following links, never executable, then renamed in. Needs CheckEntries first; an
    // entry that inflates past its declared size or the limit fails and leaves nothing behind.
    bool ExtractFile(size_t index, const std::string& folder);
    bool ExtractFile(size_t index, const std::string& folder, const ZipExtractOptions& options);

    // After CheckEntries: the entry's name as stored, in UTF-8 with "/" for "\\", and whether it
    // is a folder; empty and false for an index out of range.
    std::string EntryName(size_t index) const;
    bool IsFolder(size_t index) const;

    const std::string& LastError() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_error;
};

// The path below folder (GBK) that ExtractFile writes the entry named `name` (as EntryName gives
// it) to, as the folder stands now: UTF-8 with "/", each existing component in the spelling it has
// on disk (found ignoring ASCII case when the exact one is missing), the rest as given. Empty for a
// name the extractor refuses. Whoever backs up what an entry replaces finds it by this.
QV_PLATFORM_API std::string ResolveEntryPath(const std::string& folder, const std::string& name);

// Removes, from the folder below folder (GBK) where ExtractFile writes the entry `name`, the
// temporaries that an unpacking killed before it renamed them in left behind: files named as the
// extractor names its temporaries whose process has gone, but none named like the last part of
// a name in keep (ignoring ASCII case), as an entry may be. For putting back an unpacking that
// did not end: ExtractFile sweeps only the folders it writes into.
QV_PLATFORM_API void RemoveStaleTemporaries(const std::string& folder, const std::string& name,
                                            const std::vector<std::string>& keep);

}  // namespace qvp
