// The table test script: parsing, running and dumping.
#include "controls/tests/layout_script.h"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace layouttest {

namespace {

// Trims spaces from the pieces and drops the empty ones, so "3x3; ; Optimize" gives two steps and
// doubled spaces between words do no harm. Tabs and line breaks are not trimmed.
std::vector<std::string> SplitOn(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) {
        size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        if (a != std::string::npos)
            out.push_back(part.substr(a, b - a + 1));
    }
    return out;
}

// An empty list becomes "-", so a table without rows or columns still shows a visible mark in the
// dump. {10, 20} becomes "10,20".
std::string Join(const std::vector<int>& sizes) {
    if (sizes.empty())
        return "-";
    std::string out;
    for (size_t i = 0; i < sizes.size(); ++i)
        out += (i ? "," : "") + std::to_string(sizes[i]);
    return out;
}

// Writes the table's own line, then recurses into cells that hold a table. The caller has already
// written the "(row,col) " prefix without a line end, and the nested call completes that line.
// Each level indents by one more space.
void DumpInto(const CSBaseTable& table, const std::string& indent, std::string& out) {
    // The dump calls nothing but getters. The cast is there to reach them through a const
    // reference.
    auto& t = const_cast<CSBaseTable&>(table);
    std::vector<int> heights, widths;
    for (int i = 0; i < t.GetRows(); ++i)
        heights.push_back(t.GetRowHeight(i));
    for (int j = 0; j < t.GetColumns(); ++j)
        widths.push_back(t.GetColumnWidth(j));
    CRect r = t.GetRect();
    out += "table " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + " h " + Join(heights) + " w " + Join(widths) + "\n";
    for (int i = 0; i < t.GetRows(); ++i) {
        for (int j = 0; j < t.GetColumns(); ++j) {
            CSBaseTableGrid* cell = t.GetGrid(i, j);
            std::string at = indent + " (" + std::to_string(i) + "," + std::to_string(j) + ") ";
            // A missing cell is written out, while a cell that exists without a nested table
            // leaves no line.
            if (!cell) {
                out += at + "null\n";
            } else if (CSBaseTable* child = cell->GetChildTable()) {
                // Compares addresses: the child must name the very table being dumped as its
                // parent, otherwise the line is marked.
                out += at + (child->GetParent() == &table ? "" : "!parent ");
                DumpInto(*child, indent + " ", out);
            }
        }
    }
}

// Index 0 is the step's name, so arguments count from 1. words must not be empty, since the error
// text reads words[0]; RunStep returns before that can happen. A word that is not a number makes
// std::stoi throw std::invalid_argument instead of runtime_error.
int Arg(const std::vector<std::string>& words, size_t i) {
    if (i >= words.size())
        throw std::runtime_error("missing argument in: " + words[0]);
    return std::stoi(words[i]);
}

// Follows a path such as "1 1/0 2": the table in cell (1,1), then the one in its cell (0,2). An
// empty path stays at the given table, and a cell without a nested table throws.
CSBaseTable& Descend(CSBaseTable& table, const std::string& path) {
    CSBaseTable* at = &table;
    for (const std::string& step : SplitOn(path, '/')) {
        std::istringstream in(step);
        int r = -1, c = -1;
        in >> r >> c;
        CSBaseTableGrid* cell = at->GetGrid(r, c);
        if (!cell || !cell->GetChildTable())
            throw std::runtime_error("no child table at " + step);
        at = cell->GetChildTable();
    }
    return *at;
}

std::string RunStep(CSBaseTable& table, const std::string& step) {
    // "in 1 1: Split 0 0 2 2" runs the part after the first colon on the table nested in cell
    // (1,1). The remainder goes through RunStep again.
    if (auto colon = step.find(':'); colon != std::string::npos && step.rfind("in ", 0) == 0)
        return RunStep(Descend(table, step.substr(3, colon - 3)), step.substr(colon + 1));
    std::vector<std::string> w = SplitOn(step, ' ');
    if (w.empty())
        return {};
    const std::string& op = w[0];
    // One of the two is null, depending on the kind of table. Nested tables come from the probes'
    // NewChildTable and have the same kind, so this also holds after "in".
    auto* probe = dynamic_cast<ProbeTable*>(&table);
    auto* splitter = dynamic_cast<ProbeSplitter*>(&table);
    // "3x2" splits into 3 and 2. The leading digit matters because names such as "Fixed" also
    // contain an x and would otherwise end up in std::stoi.
    if (auto x = op.find('x'); x != std::string::npos && isdigit(static_cast<unsigned char>(op[0]))) {
        table.Split(std::stoi(op.substr(0, x)), std::stoi(op.substr(x + 1)));
    } else if (op == "rect") {
        table.SetRect(CRect(Arg(w, 1), Arg(w, 2), Arg(w, 3), Arg(w, 4)));
    } else if (op == "Resize") {
        table.Resize(CRect(Arg(w, 1), Arg(w, 2), Arg(w, 3), Arg(w, 4)));
    } else if (op == "Split") {
        return op + " => " + std::to_string(table.Split(Arg(w, 1), Arg(w, 2), Arg(w, 3), Arg(w, 4)));
    } else if (op == "InsertRowBefore") {
        return op + " => " + std::to_string(table.InsertRowBefore(Arg(w, 1), Arg(w, 2)));
    } else if (op == "InsertRowAfter") {
        return op + " => " + std::to_string(table.InsertRowAfter(Arg(w, 1), Arg(w, 2)));
    } else if (op == "InsertColumnBefore") {
        return op + " => " + std::to_string(table.InsertColumnBefore(Arg(w, 1)));
    } else if (op == "InsertColumnAfter") {
        return op + " => " + std::to_string(table.InsertColumnAfter(Arg(w, 1)));
    } else if (op == "RemoveRow") {
        table.RemoveRow(Arg(w, 1));
    } else if (op == "RemoveColumn") {
        table.RemoveColumn(Arg(w, 1));
    } else if (op == "RemoveGrid") {
        // The number is cast to the enum without a range check, so the script has to give a valid
        // direction value.
        table.RemoveGrid(Arg(w, 1), Arg(w, 2), static_cast<MERGE_CELL_DIR>(Arg(w, 3)));
    } else if (op == "Optimize") {
        table.Optimize();
    } else if (op == "Recalc") {
        table.RecalcLayout();
    } else if (op == "Heights" || op == "Widths") {
        // Word 0 is the step's name, so word i sets row or column i - 1: "Heights 10 20" sets row
        // 0 to 10 and row 1 to 20.
        for (size_t i = 1; i < w.size(); ++i) {
            if (op == "Heights") {
                table.SetRowHeight(static_cast<int>(i - 1), std::stoi(w[i]));
            } else {
                table.SetColumnWidth(static_cast<int>(i - 1), std::stoi(w[i]));
            }
        }
    } else if (op == "Adjust") {
        table.AdjustLayout();
    } else if (op == "Fixed" || op == "FixedW") {
        auto* cell = dynamic_cast<CSBaseSplitterGrid*>(table.GetGrid(Arg(w, 1), Arg(w, 2)));
        if (!cell)
            throw std::runtime_error("no proportional cell for: " + step);
        // The last argument is a height for Fixed and a width for FixedW, with 0 in the other
        // dimension: "Fixed 0 1 30" gives CSize(0, 30).
        cell->SetFixedSize(op == "Fixed" ? CSize(0, Arg(w, 3)) : CSize(Arg(w, 3), 0));
    } else if (op == "MinCell") {
        table.GetGrid(Arg(w, 1), Arg(w, 2))->SetMinSize(CSize(Arg(w, 3), Arg(w, 4)));
    } else if (op == "MinSize") {
        CSize s = table.GetMinSize();
        return op + " => " + std::to_string(s.cx) + "," + std::to_string(s.cy);
    } else if (op == "FixedHeight" && splitter) {
        // Reached for a proportional table alone. On a plain one the name falls through to the
        // unknown-step error.
        return op + " => " + std::to_string(splitter->CalcFixedHeight(Arg(w, 1)));
    } else if (op == "LimitX" || op == "LimitY") {
        bool far_edge = Arg(w, 2) != 0;
        int v = 0;
        if (probe) {
            // The calls are written out for both probes because each class opens up the protected
            // functions for itself, and the base type does not offer them.
            v = op == "LimitX" ? probe->GetTrackLimitX(Arg(w, 1), far_edge) : probe->GetTrackLimitY(Arg(w, 1), far_edge);
        } else if (splitter) {
            v = op == "LimitX" ? splitter->GetTrackLimitX(Arg(w, 1), far_edge)
                               : splitter->GetTrackLimitY(Arg(w, 1), far_edge);
        }
        return op + " => " + std::to_string(v);
    } else if (op == "Track") {
        // Track mode first second begin_x begin_y point_x point_y
        int before = probe ? probe->recalcs : splitter ? splitter->recalcs : 0;
        CPoint begin(Arg(w, 4), Arg(w, 5));
        if (probe)
            probe->Arm(Arg(w, 1), Arg(w, 2), Arg(w, 3), begin);
        if (splitter)
            splitter->Arm(Arg(w, 1), Arg(w, 2), Arg(w, 3), begin);
        // Arm has written the tracking state straight into the table, so a drag can be finished
        // here without any mouse input or a start call.
        table.StopTracking(CPoint(Arg(w, 6), Arg(w, 7)));
        // Counts the layouts this table ran during the step. Taking the difference leaves out
        // those of earlier steps.
        int after = probe ? probe->recalcs : splitter ? splitter->recalcs : 0;
        return op + " => recalc " + std::to_string(after - before);
    } else {
        throw std::runtime_error("unknown step: " + step);
    }
    return {};
}

}  // namespace

// Both kinds start without a parent, as the root of their tree.
std::unique_ptr<CSBaseTable> MakeTable(TableKind kind) {
    if (kind == TableKind::Plain)
        return std::make_unique<ProbeTable>(nullptr);
    return std::make_unique<ProbeSplitter>(nullptr);
}

// Steps run in order and silent ones add no line. If a step throws, the earlier ones have already
// changed the table and their answers are lost.
std::string RunScript(CSBaseTable& table, const std::string& script) {
    std::string answers;
    for (const std::string& step : SplitOn(script, ';')) {
        std::string answer = RunStep(table, step);
        if (!answer.empty())
            answers += answer + "\n";
    }
    return answers;
}

std::string DumpTable(const CSBaseTable& table) {
    std::string out;
    DumpInto(table, "", out);
    return out;
}

}  // namespace layouttest
