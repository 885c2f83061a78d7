// Fuzz target for the put-in-place journal's reader, which trusts nothing of a journal: the input is
// a journal's text, read as the journal of process 4242 of the install root "/qv". Whatever it
// holds, a journal that breaks the rules gives nothing but the reason; one that keeps them names
// only stagings of process 4242 beside their targets, targets below the root with no empty, "." or
// ".." step and no control character, none of them the record file, a staging or in the journal
// folder, each once; records only into the record file, only the applied skin and refresh serials
// (plain numbers, for the whole put-in-place), file versions (for a rename it lists) and what a
// skin added (the file its own rename puts in place), each a line the record reads back as written
// and whole; and, written out again, it reads back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/package_signature.h"
#include "terminal/internal/put_in_place_journal.h"

namespace {

constexpr long kPid = 4242;

const qvterm::PutInPlaceScope& Scope() {
    static const qvterm::PutInPlaceScope scope{"/qv", "/qv/Sys/Version.ini", "/qv/Dat/PutInPlace"};
    return scope;
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool Control(std::string_view s) {
    for (const char c : s) {
        check(c != '\0');
        if (static_cast<unsigned char>(c) < 0x20) {
            return true;
        }
    }
    return false;
}

// Checked on its own, not through the reader's rule.
void CheckTarget(const std::string& target) {
    check(target.rfind("/qv/", 0) == 0 && !Control(target));
    const std::string below = target.substr(4);
    size_t from = 0;
    while (from <= below.size()) {
        const size_t to = std::min(below.find('/', from), below.size());
        const std::string step = below.substr(from, to - from);
        check(!step.empty() && step != "." && step != "..");
        from = to + 1;
    }
    const std::string lower = qvp::AsciiLower(target);
    check(lower != "/qv/sys/version.ini" && lower.rfind("/qv/dat/putinplace/", 0) != 0);
    check(lower.size() < 11 || lower.compare(lower.size() - 11, 11, ".tmp.staged") != 0);
}

void CheckStaging(const std::string& staging) {
    const std::string tail = ".4242.tmp.staged";
    check(staging.size() > tail.size() && staging.compare(staging.size() - tail.size(), tail.size(), tail) == 0);
    CheckTarget(staging.substr(0, staging.size() - tail.size()));
}

// The journal a put-in-place would write for what was read.
std::string Written(const qvterm::JournalRead& read) {
    std::string text = qvterm::kJournalFirstLine;
    for (const std::string& staging : read.stagings) {
        text += qvterm::JournalLine({"S", staging});
    }
    if (!read.record_file.empty()) {
        text += qvterm::JournalLine({"F", read.record_file});
    }
    for (const qvterm::JournalRename& r : read.renames) {
        text += qvterm::JournalLine({"P", r.staging, r.target, r.before, r.after});
    }
    for (const qvterm::JournalEntry& e : read.record) {
        const std::string index = e.rename == qvterm::kWhole ? "-" : std::to_string(e.rename);
        text += qvterm::JournalLine({"R", index, e.entry.section, e.entry.key, e.entry.value});
    }
    if (read.binding) {
        text += "C\n";
        for (size_t i = 0; i < read.failed.size(); ++i) {
            if (read.failed[i]) {
                text += qvterm::JournalLine({"X", std::to_string(i)});
            }
        }
    }
    return text;
}

bool Same(const qvterm::JournalRead& a, const qvterm::JournalRead& b) {
    if (a.broken != b.broken || a.binding != b.binding || a.record_file != b.record_file ||
        a.stagings != b.stagings || a.failed != b.failed || a.renames.size() != b.renames.size() ||
        a.record.size() != b.record.size()) {
        return false;
    }
    for (size_t i = 0; i < a.renames.size(); ++i) {
        const qvterm::JournalRename &x = a.renames[i], &y = b.renames[i];
        if (x.staging != y.staging || x.target != y.target || x.before != y.before || x.after != y.after) {
            return false;
        }
    }
    for (size_t i = 0; i < a.record.size(); ++i) {
        const qvterm::JournalEntry &x = a.record[i], &y = b.record[i];
        if (x.rename != y.rename || x.entry.section != y.entry.section || x.entry.key != y.entry.key ||
            x.entry.value != y.entry.value) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qvterm::JournalRead read = qvterm::ReadJournal(text, kPid, Scope());
    if (!read.broken.empty()) {
        check(!read.binding && read.record_file.empty() && read.renames.empty() && read.record.empty() &&
              read.failed.empty());
        for (const std::string& staging : read.stagings) {
            CheckStaging(staging);
        }
        return 0;
    }
    check(read.failed.size() == read.renames.size());
    check(read.binding || read.failed == std::vector<bool>(read.renames.size(), false));
    check(read.record.empty() || qvp::AsciiLower(read.record_file) == "/qv/sys/version.ini");
    for (const std::string& staging : read.stagings) {
        CheckStaging(staging);
    }
    std::set<std::string> targets;
    for (const qvterm::JournalRename& r : read.renames) {
        CheckTarget(r.target);
        check(r.staging == r.target + ".4242.tmp.staged");
        check(targets.insert(qvp::AsciiLower(r.target)).second);
        check(!r.after.empty() && r.after != "-" && !r.before.empty());
    }
    for (const qvterm::JournalEntry& e : read.record) {
        check(!Control(e.entry.section) && !Control(e.entry.key) && !Control(e.entry.value));
        check(qvp::UnreadRecordEntry(e.entry).empty());
        if (e.entry.section == qvp::kPackageSerialSection) {
            uint64_t serial = 0;
            check(e.rename == qvterm::kWhole && (e.entry.key == "SKIN" || e.entry.key == "REFRESH") &&
                  qvp::ParseSerial(e.entry.value, serial));
        } else if (e.entry.section == qvp::kSkinAddedSection) {
            check(e.rename < read.renames.size() && e.entry.key.rfind("Sys/", 0) == 0 && e.entry.value.size() == 32);
            check(qvp::AsciiLower("/qv/" + e.entry.key) == qvp::AsciiLower(read.renames[e.rename].target));
        } else {
            check(e.entry.section == qvp::kFileVersionSection && e.rename < read.renames.size() &&
                  e.entry.key.rfind("FILE", 0) == 0);
        }
    }
    check(Same(qvterm::ReadJournal(Written(read), kPid, Scope()), read));
    return 0;
}
