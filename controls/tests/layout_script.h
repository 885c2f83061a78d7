// A small script language for table tests: a layout and its edits written as text
// ("rect 0 0 60 60; 3x3; RemoveGrid 1 1 0"), run on a plain or proportional table, and the
// resulting tree written out (rectangles, sizes, nested tables and their parent links).
#pragma once

#include <memory>
#include <string>

#include "controls/layout/base_splitter.h"

namespace layouttest {

enum class TableKind { Plain, Proportional };

// The tables under test, with the protected operations the scripts reach opened up.
class ProbeTable : public CSBaseTable {
public:
    explicit ProbeTable(CSBaseTable* parent) : CSBaseTable(parent) {}
    int recalcs = 0;
    void RecalcLayout() override {
        ++recalcs;
        CSBaseTable::RecalcLayout();
    }
    void Arm(int mode, int first, int second, CPoint begin) {
        m_nTrackMode = mode, m_nTrackFirst = first, m_nTrackSecond = second, m_ptTrackBegin = begin;
    }
    using CSBaseTable::GetTrackLimitX;
    using CSBaseTable::GetTrackLimitY;

protected:
    CSBaseTable* NewChildTable() override { return new ProbeTable(this); }
};

class ProbeSplitter : public CSBaseSplitter {
public:
    explicit ProbeSplitter(CSBaseTable* parent) : CSBaseSplitter(parent) {}
    int recalcs = 0;
    void RecalcLayout() override {
        ++recalcs;
        CSBaseSplitter::RecalcLayout();
    }
    void Arm(int mode, int first, int second, CPoint begin) {
        m_nTrackMode = mode, m_nTrackFirst = first, m_nTrackSecond = second, m_ptTrackBegin = begin;
    }
    using CSBaseSplitter::CalcFixedHeight;
    using CSBaseSplitter::CalcFixedWidth;
    using CSBaseTable::GetTrackLimitX;
    using CSBaseTable::GetTrackLimitY;

protected:
    CSBaseTable* NewChildTable() override { return new ProbeSplitter(this); }
};

std::unique_ptr<CSBaseTable> MakeTable(TableKind kind);

// Runs the script's steps on `table`; the answers of steps that answer, one per line.
// Throws std::runtime_error for a step it does not know.
std::string RunScript(CSBaseTable& table, const std::string& script);

// The tree: one line per table ("table L,T-R,B h a,b w c,d"), nested tables indented below
// their cell ("(row,col) table ..."), "!parent" where a child names another parent.
std::string DumpTable(const CSBaseTable& table);

}  // namespace layouttest
