// Fuzz target for the study editor's text handling: the input is a formula box text (any bytes,
// GBK or not). It is coloured whole and in a range, the range after a change is computed at
// several carets, and the line and number boxes parse it. Runs must lie inside the scanned range,
// in order and without overlap; the search object kept from the inputs before must answer as a
// new one; no input may crash.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "study/dialogs/x_search.h"
#include "study/study_dialogs.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void CheckRuns(CXSearch& search, const std::string& text, long from, long to) {
    const long end = to < 0 ? CXSearch::Positions(text) : to;
    long last = from;
    for (const XSearchRun& run : search.Colour(text, from, to)) {
        Check(run.start >= last && run.start < run.end);
        Check(run.end <= std::max(end, from));
        last = run.end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CXSearch* search = [] {
        auto* s = new CXSearch;
        s->LoadKeywords();
        return s;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const long positions = CXSearch::Positions(text);
    CheckRuns(*search, text, 0, -1);
    CXSearch fresh;
    fresh.m_keywords = search->m_keywords;
    for (long caret : {0L, positions / 3, positions / 2, positions}) {
        long from = -1, to = -1;
        search->ChangeRange(text, caret, from, to);
        Check(from >= 0 && from <= to && to <= positions);
        CheckRuns(*search, text, from, to);
        long freshFrom = -1, freshTo = -1;
        fresh.ChangeRange(text, caret, freshFrom, freshTo);
        Check(freshFrom == from && freshTo == to);
        Check(fresh.Colour(text, from, to) == search->Colour(text, from, to));
    }
    // The same text with its middle byte gone, as after a key: only the lines before it are kept.
    if (!text.empty()) {
        std::string edited = text;
        edited.erase(edited.size() / 2, 1);
        CXSearch again;
        again.m_keywords = search->m_keywords;
        for (long caret : {0L, positions / 2, positions}) {
            long from = -1, to = -1, freshFrom = -1, freshTo = -1;
            search->ChangeRange(edited, caret, from, to);
            again.ChangeRange(edited, caret, freshFrom, freshTo);
            Check(freshFrom == from && freshTo == to);
        }
    }
    Check(!search->IsBusy());
    for (float line : ParseStudyLines(text))
        Check(line == line);
    (void)FormatStudyLines(ParseStudyLines(text));
    (void)ParseStudyInt(text);
    return 0;
}
