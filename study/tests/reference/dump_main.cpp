// Evaluates a table of formulas over the test fixture and prints every output value, for the
// independent reference (check_reference.py) to compare.
// Usage: study_reference_dump <data folder> <formula table> <output file>
// Table lines: name TAB formula TAB fixture TAB parameter names (comma) TAB values (comma).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "study/study_formula.h"
#include "study/tests/fixture_series.h"
#include "tests/support/scratch_install_root.h"

namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) {
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    const qvtest::ScratchInstallRoot scratch;  // what the program logs stays out of the build
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <data folder> <formula table> <output file>\n", argv[0]);
        return 2;
    }
    const FixtureSeries daily = FixtureSeries::Load(argv[1], "daily");
    const FixtureSeries minute = FixtureSeries::Load(argv[1], "minute");
    std::ifstream table(argv[2]);
    std::FILE* out = std::fopen(argv[3], "w");
    if (!table || out == nullptr) {
        std::fprintf(stderr, "cannot open the table or the output\n");
        return 2;
    }
    std::string line;
    while (std::getline(table, line)) {
        std::vector<std::string> f = Split(line, '\t');
        f.resize(5);
        std::vector<std::string> names = Split(f[3], ',');
        std::vector<double> values;
        for (const std::string& v : Split(f[4], ',')) {
            values.push_back(std::stod(v));
        }
        CompileResult program;
        CompileErrorInfo error;
        TAStudyData result;
        bool ok = TAF_CompileStudyFormula(f[1], names, program, error);
        ok = ok && TAF_CalcStudyFormula(f[2] == "minute" ? minute : daily, values, program, result);
        std::fprintf(out, "## %s %d %d %d %d\n", f[0].c_str(), ok ? 1 : 0, error.code, result.outputLines, result.bars);
        for (const double v : result.values) {
            std::fprintf(out, "%.17g\n", v);
        }
    }
    std::fclose(out);
    return 0;
}
