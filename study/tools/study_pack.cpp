// Build tool: turns the readable source of the system studies (UTF-8 text) into the binary
// study file (GBK), with the library's own writer, so that the shipped file reads back exactly.
//   study_pack SOURCE.txt OUTPUT.dat
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "study/study_info.h"

namespace {

// Strips the carriage return as well, so a source with Windows line ends reads the same. Text of
// blanks only gives an empty string; otherwise the second search is sure to find a character.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) {
        return "";
    }
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Empty parts are dropped, so "10,,20," gives two parts and an empty text gives none. Callers that
// need a fixed number of fields must check the count.
std::vector<std::string> SplitComma(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string part = Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return parts;
}

[[noreturn]] void Fail(const std::string& source, int line, const std::string& why) {
    std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), line, why.c_str());
    std::exit(1);
}

// Base 0 lets the text choose its notation: "0x10" is 16 and "010" is 8. The whole text must be
// used up, so "12a" is refused.
int32_t Int(const std::string& text, const std::string& source, int line) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') {
        Fail(source, line, "not a whole number: " + text);
    }
    return static_cast<int32_t>(v);
}

float Float(const std::string& text, const std::string& source, int line) {
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
        Fail(source, line, "not a number: " + text);
    }
    return v;
}

// Closes the formula of `r`: blank lines at the end go, those inside stay, and the lines are
// joined with CRLF without one after the last. `lines` is emptied because the next record collects
// into the same vector.
void EndFormula(TAStudyInfo& r, std::vector<std::string>& lines) {
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i ? "\r\n" : "") + lines[i];
    }
    r.formula = qvp::Utf8ToGbk(text);
    lines.clear();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: study_pack SOURCE.txt OUTPUT.dat\n");
        return 2;
    }
    const std::string source = argv[1];
    std::ifstream in(source);
    if (!in) {
        Fail(source, 0, "cannot be read");
    }
    std::vector<TAStudyInfo> records;
    std::vector<std::string> formula;
    bool inFormula = false;
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        const std::string text = Trim(raw);
        // Tested before the formula state, so a bracketed line starts a new record even in the
        // middle of a formula; nothing else ends one. "[]" is too short to count as a header.
        if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
            if (!records.empty()) {
                EndFormula(records.back(), formula);
            }
            inFormula = false;
            TAStudyInfo r;
            r.name = qvp::Utf8ToGbk(text.substr(1, text.size() - 2));
            // Starting flags; a later `place` or `kind` line replaces only its own bits.
            r.flags = STUDY_SYSTEM | STUDY_INDICATOR;
            records.push_back(r);
            continue;
        }
        // Comes before the skipping of blank and '#' lines, so within a formula both are kept as
        // text.
        if (inFormula) {
            formula.push_back(Trim(raw));
            continue;
        }
        if (text.empty() || text[0] == '#') {
            continue;
        }
        if (records.empty()) {
            Fail(source, line, "text before the first [name]");
        }
        TAStudyInfo& r = records.back();
        if (text == "formula:") {
            inFormula = true;
            continue;
        }
        // Only the first '=' separates, so a value may contain more of them.
        const size_t eq = text.find('=');
        if (eq == std::string::npos) {
            Fail(source, line, "expected key = value");
        }
        const std::string key = Trim(text.substr(0, eq));
        const std::string value = Trim(text.substr(eq + 1));
        if (key == "description") {
            r.description = qvp::Utf8ToGbk(value);
        } else if (key == "place") {
            const int place = value == "main" ? STUDY_PLACE_MAIN
                              : value == "sub"  ? STUDY_PLACE_SUB
                              : value == "both" ? STUDY_PLACE_MAIN | STUDY_PLACE_SUB
                                                : -1;
            if (place < 0) {
                Fail(source, line, "place is main, sub or both");
            }
            // The old place bits are cleared first, so the last `place` line wins and the other
            // flags survive.
            r.flags = (r.flags & ~(STUDY_PLACE_MAIN | STUDY_PLACE_SUB)) | place;
        } else if (key == "kind") {
            if (value != "indicator" && value != "screening") {
                Fail(source, line, "kind is indicator or screening");
            }
            r.flags = (r.flags & ~(STUDY_INDICATOR | STUDY_SCREENING)) |
                      (value == "indicator" ? STUDY_INDICATOR : STUDY_SCREENING);
        } else if (key == "overlay") {
            r.overlayType = Int(value, source, line);
        } else if (key == "param") {
            const std::vector<std::string> p = SplitComma(value);
            // "N, 1, 100, 5" has the four fields; "N,,100,5" yields three, because empty parts
            // vanish, and is refused rather than shifted.
            if (p.size() != 4) {
                Fail(source, line, "param = name, minimum, maximum, default");
            }
            r.params.push_back({p[0], Int(p[1], source, line), Int(p[2], source, line), Int(p[3], source, line)});
        } else if (key == "axis" || key == "critical") {
            // Values are appended, so repeated lines of one key add up.
            for (const std::string& v : SplitComma(value)) {
                (key == "axis" ? r.axisLines : r.criticalLines).push_back(Float(v, source, line));
            }
        } else {
            Fail(source, line, "unknown key " + key);
        }
    }
    // No header follows the last record, so its formula is closed here.
    if (!records.empty()) {
        EndFormula(records.back(), formula);
    }
    // The command line is terminal text (UTF-8); the file functions take the program's GBK.
    const std::string shown = argv[2];
    // `shown` is kept in UTF-8 for the messages. Output starts only after the whole source has
    // parsed, so a source error leaves an existing file untouched.
    const std::string output = qvp::FromOsName(shown);
    const std::string folder = output.substr(0, output.find_last_of('/'));
    // Without a '/', `folder` would be the file name itself, so the slash test must come before
    // the folder is made.
    if (output.find('/') != std::string::npos && !qvp::CreateDirs(folder)) {
        Fail(shown, 0, "its folder cannot be made");
    }
    CStudyFile file;
    if (!file.Write(output, records)) {
        Fail(shown, 0, qvp::GbkToUtf8(file.ErrorText()));
    }
    return 0;
}
