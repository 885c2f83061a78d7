// Files put in place together by the logon packages: each target's new content is first written
// beside it, a step that may be given up half way and then leaves every target as it was; the
// staged files are then renamed over their targets in one short step. On the logon worker thread;
// one thread at a time.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace qvterm {

class StagedFiles {
public:
    StagedFiles() = default;
    // Whatever was staged and not put in place is removed.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Stages source's bytes for target (program paths, GBK); target's folder must exist already
    // and a replaced file keeps its mode. False when source cannot be read or nothing can be
    // staged for target.
    bool Copy(const std::string& source, const std::string& target);
    // Stages target with every key of every section of source written into it, on top of what
    // target holds (or what is staged for it already); its other keys stay.
    bool Merge(const std::string& source, const std::string& target);

    // Renames every staged file over its target, in the order the targets were first staged;
    // answers the targets (as given) that could not be replaced. Nothing is staged afterwards.
    std::vector<std::string> Commit();

private:
    struct Staged {
        std::string target;    // as given
        std::string resolved;  // as the file system has it now (GBK)
        std::string temp;      // beside it
        bool written = false;
    };
    // The staging of target, made when new; null when target cannot be staged.
    Staged* Stage(const std::string& target);
    bool Write(Staged& staged, const std::string& bytes);
    void Discard();

    std::vector<Staged> staged_;
    std::unordered_map<std::string, size_t> by_target_;  // lower-case resolved path -> index
};

}  // namespace qvterm
