// Who may change an install tree's files through its journals, and when. Every put-in-place holds
// the tree shared from its journal to its record; the start's sweep of stagings that no journal
// stands for holds it alone, and leaves them all when a put-in-place is under way. The hold is a
// lock on "tree.lock" in the journal folder. Where that folder's file system takes no locks (flock
// answers ENOLCK, as NFS without its lock daemon does), the hold, shared or alone, is the tree's
// holder record there instead ("tree.holder", made whole beside its name and linked to it, so that
// one alone can stand there): it names the host, its machine, its boot, the process's pid and
// network namespaces and the process. A record is taken as left behind only on evidence that
// holds where the taker stands: of this boot, when every sign it can see says the holder is gone
// (its process, looked at in the same pid namespace; a name the holder keeps bound while it holds,
// seen in the same network namespace); of an earlier boot of this machine under the same host
// name, always. One process may hold the record for several holds at once; the others hold
// nothing meanwhile. Whatever reads and then writes the record file (Version.ini) holds
// "record.lock" there alone meanwhile, or the holder record where there are no locks. No wait for
// a lock lasts longer than its TreeWait allows. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qvterm {

// Whether a lock refused with error says the file system takes no locks at all, not that another
// holds it.
bool LocksUnsupported(int error);

// The most one wait for a lock of the tree lasts: another terminal holds one for a moment; a
// holder that keeps it longer (stopped, hung, another user's) is given up on.
inline constexpr uint32_t kTreeWaitMs = 10000;
// How often a wait looks at the lock and at the stop again.
inline constexpr uint32_t kTreeWaitPollMs = 50;
struct TreeWait {
    std::function<bool()> stop = {};  // asked while another holds the lock: true ends the wait
    uint32_t ms = kTreeWaitMs;
    bool Stopped() const { return stop && stop(); }
};
// Told, with the lock's path, when a wait begins because another holds it.
using TreeWaiting = std::function<void(const std::string& lock)>;

class TreeHold {
public:
    enum class Mode {
        Shared,  // waits while the tree is held alone, within wait
        Alone,   // waits for nothing: not held while another holds it
    };
    // Holds the tree whose journals are in journal_folder (a program path), which must exist.
    TreeHold(const std::string& journal_folder, Mode mode, const TreeWaiting& waiting = {},
             const TreeWait& wait = {});
    ~TreeHold();
    TreeHold(const TreeHold&) = delete;
    TreeHold& operator=(const TreeHold&) = delete;

    bool Held() const { return held_; }
    // Not held because the wait's stop ended it.
    bool Stopped() const { return stopped_; }
    // Held through the holder record: journals cannot be locked, and this process alone writes and
    // takes them meanwhile.
    bool ByRecord() const { return by_record_; }
    // Why it is not held, for a log line.
    const std::string& Why() const { return why_; }

private:
    std::string journal_;  // the journal folder, as given
    int fd_ = -1;
    bool held_ = false;
    bool stopped_ = false;
    bool by_record_ = false;
    std::string why_;
};

// Takes the holder record of the tree whose journals are in journal_folder for this process, or
// counts one more hold of it; false, with why, when another holds it or it cannot be made. Each
// true answer is given back with GiveHolderRecord, which removes the record as this process made
// it (whatever the host is called by then).
bool TakeHolderRecord(const std::string& journal_folder, std::string& why);
void GiveHolderRecord(const std::string& journal_folder);
// Whether this process holds that record now.
bool HoldsHolderRecord(const std::string& journal_folder);

// Runs change, which reads and then writes the tree's record file (Version.ini), while no other
// process of the tree nor thread of this one changes that file, so that no entry of theirs is lost
// to it: under a lock on the record's lock file (kRecordLockName) in journal_folder, which must
// exist, waited for within wait (waiting is told first when another holds it, as the updater does
// while it installs); where that folder takes no locks, under the tree's holder record, which a
// put-in-place or a recovery there holds already. False, with why naming the lock, when the
// record cannot be held (change is not run; stopped tells whether wait's stop ended the wait);
// otherwise change's answer.
bool WithRecordHeld(const std::string& journal_folder, const std::function<bool()>& change,
                    const TreeWaiting& waiting, const TreeWait& wait, std::string& why, bool* stopped = nullptr);

}  // namespace qvterm
