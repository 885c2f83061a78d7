// Files put in place together by the logon packages: each target's new content is first written
// beside it, a step that may be given up half way and then leaves every target as it was; the
// staged files are then renamed over their targets in one short step, and the entries that record
// what was installed are written after them, with the record held from before the first rename
// (ChangeRecord). A journal of the install root records it all before
// anything is written, so that a process killed part way is made good at the next start or logon
// (RecoverPutInPlace): killed while staging, its stagings are removed; killed while putting in
// place, the put-in-place is finished with its record. A package goes in place whole or not at
// all, and what it records for the whole of it (its serial) is recorded only when every file it
// meant to change went in. On the logon worker thread; one thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sys/profile.h"
#include "terminal/internal/tree_hold.h"

namespace qvterm {

enum class Staging {
    Done,
    Failed,    // the source could not be read or the staging not written: the put-in-place is not whole
    NoPlace,   // no put-in-place goes there (no folder for it, a folder or a link on the way, outside
               // the install root, the record file): nothing staged
    TooLarge,  // the merged file would be larger than the bounds allow: nothing staged
    Stopped,   // given up at the bounds' stop, or the wait's while another held the tree: nothing staged
};

struct MergeBounds {
    uint64_t max_bytes = UINT64_MAX;  // what the merged file may hold
    std::function<bool()> stop = {};  // asked while the merge goes on: true gives it up
};

class StagedFiles {
public:
    // record_file: the profile file (program path) that the recorded entries go into. wait bounds
    // the waits for the install tree, held shared from the first staging, and for the record,
    // held from before the first rename until it is written.
    explicit StagedFiles(std::string record_file = {}, TreeWait wait = {});
    // Whatever was staged and not put in place is removed, and its journal with it.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Stages source's bytes for target (program paths, GBK); target's folder must exist already
    // and a replaced file keeps its mode. record: entries recorded once target is in place.
    Staging Copy(const std::string& source, const std::string& target, std::vector<qvp::ProfileEntry> record = {});
    // Stages target with every entry written into it, on top of what target holds (or what is
    // staged for it already); its other keys stay.
    Staging Merge(const std::vector<qvp::ProfileEntry>& entries, const std::string& target,
                  const MergeBounds& bounds = {});
    // Entries recorded once the put-in-place is done whole: not when a file it was meant to change
    // could not be staged (Failed, Missed) or put in place.
    void Record(std::vector<qvp::ProfileEntry> entries);
    // A file the put-in-place was meant to change could not be staged for a reason of the caller's:
    // the put-in-place is not whole.
    void Missed() { whole_ = false; }

    // When every file it was meant to change is staged: renames every staged file over its
    // target, in the order the targets were first staged, then writes the recorded entries
    // (those of the targets put in place, and those given to Record when every rename went in)
    // into the record file. Otherwise, or when the record cannot be held within the wait, nothing
    // of it goes in place and nothing is recorded (the journal never binds it). Answers the
    // targets (as given) that could not be replaced: all of them when nothing went in. Nothing is
    // staged afterwards. A record that cannot be written (a full disk) is left to the next
    // recovery, with the journal, which stays until it is.
    std::vector<std::string> Commit();
    // After Commit: false when recorded entries could not be written (yet).
    bool Recorded() const { return recorded_; }
    // Before Commit: every file it was meant to change is staged so far. After Commit: every one
    // went in place.
    bool Whole() const { return whole_; }
    // After Commit: every file was staged, so that the put-in-place went ahead (what a failed
    // rename kept out is in Commit's answer); false when nothing of it went in place.
    bool WentAhead() const { return staged_whole_; }
    // Nothing went in because another process held the install tree or its record past the wait
    // (Busy), or the wait's stop ended the wait (Stopped, which Copy and Merge answer too).
    bool Busy() const { return busy_; }
    bool Stopped() const { return stopped_; }

private:
    struct Staged {
        std::string target;    // as given
        std::string resolved;  // as the file system has it now (GBK)
        std::string temp;      // beside it
        bool written = false;
        std::vector<qvp::ProfileEntry> record;
    };
    // The staging of target, made when new; null when target cannot be staged.
    Staged* Stage(const std::string& target);
    bool Write(Staged& staged, const std::string& bytes);
    void Discard();
    // Appends lines to the journal, made with its first line; flushed to disk when durable. Once
    // a write fails the journal takes no more lines, so that none follows a line cut short.
    bool Journal(const std::string& lines, bool durable);
    bool OpenJournal();
    void CloseJournal();
    // Commit's part once the record is held (or needs no holding): the binding line, the renames
    // and the record.
    void PutInPlace(const std::vector<size_t>& order, std::vector<std::string>& failed, bool held);

    std::string record_file_;
    TreeWait wait_;
    std::vector<qvp::ProfileEntry> record_;
    std::vector<Staged> staged_;
    std::unordered_map<std::string, size_t> by_target_;  // lower-case resolved path -> index
    size_t written_ = 0;                                  // stagings written
    std::unique_ptr<TreeHold> hold_;  // the tree, held shared from before the journal is made until it goes
    int journal_fd_ = -1;  // locked for the journal's whole life: its writer lives while it is held
    std::string journal_;  // its name in the journal folder
    uint64_t journal_bytes_ = 0;
    bool journal_failed_ = false;
    bool recorded_ = true;
    bool whole_ = true;
    bool staged_whole_ = true;
    bool busy_ = false;
    bool stopped_ = false;
};

// Why a put-in-place has no place for target (a program path) when Copy or Merge answers NoPlace:
// the first folder on its way, below the install root, that is missing, a link or no folder; a
// folder at its name; or a place no put-in-place may name.
std::string WhyNoPlace(const std::string& target);

// Makes good what writers that are gone left half done in the install root's journals: their
// stagings removed, or their put-in-place finished and recorded. A journal is its writer's while
// the writer holds its lock (whatever process now has the id in its name); where the file system
// takes no locks, the process holding the tree's record (tree_hold.h) takes every journal but
// those it writes itself, and no other takes any. The others are read under the
// journal rules (put_in_place_journal.h) and removed once dealt with, with a log line when one
// breaks them, nothing else done; one of another install tree whose data folder is this one's is
// left to that tree. Recovery lowers no serial nor file version recorded since, records nothing of
// a journal none of whose stagings it finds (every rename reading as made before it) unless its
// writer's witness stands beside the record file, keeps a journal whose record it cannot write
// (a full disk, the record held by another past the wait) for the next recovery, and finishes
// nothing of a put-in-place whose targets changed since it was journalled: it is dropped, its
// stagings removed; but one whose every rename reads as made, with its witness standing, is
// recorded whatever changed since. Then a line of Version.ini's list of what the last skin added
// that keeps the record from being read whole (as earlier builds wrote some) is dropped with a log
// line. Once one wait for the record has run out, the others try without waiting; once the wait's
// stop says so, the journals not yet dealt with are left. Answers how many journals were dealt
// with. Any thread.
int RecoverPutInPlace(const TreeWait& wait = {});

// Removes the stagings below folder that nothing will make good: those of the form earlier builds
// made ("<file>.tmp.staged", with no process id and no journal), and those of a process no journal
// in the journal folder stands for ("<file>.<pid>.tmp.staged": its journal was removed, or taken
// for another's, while its writer lived). At start, after RecoverPutInPlace and before anything of
// the configuration is read; it holds the install tree alone meanwhile, and removes nothing while
// a put-in-place is under way (a second terminal of the tree logging on, say). Answers how many
// went.
size_t SweepLeftStagings(const std::string& folder);

// Runs change, which reads and then writes the record file (Version.ini), while no other process
// of the install tree nor thread of this one changes it (WithRecordHeld, tree_hold.h), waiting
// within wait while another does. False, with a log line naming the lock, when the record cannot
// be held (change is not run); otherwise change's answer. Where no journal folder can be, nothing
// puts in place on the tree and change runs as it is. Any thread; never from within change.
bool ChangeRecord(const std::function<bool()>& change, const TreeWait& wait = {});

// For tests: called at each step of a put-in-place with the count done so far (stagings written,
// renames made; 0 once the journal holds the whole put-in-place and before its first rename), when
// a put-in-place waits for the tree held alone (0), when the sweep holds the tree alone and is
// about to read what journals stand for (0), and when a change of the record file waits while
// another process changes it (0).
enum class PutInPlaceStep { Staged, Committed, Renamed, Waiting, Sweeping, RecordWaiting };
using PutInPlaceHook = void (*)(PutInPlaceStep step, size_t done);
void SetPutInPlaceHookForTests(PutInPlaceHook hook);

}  // namespace qvterm
