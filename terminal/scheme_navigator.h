// CSchemeNavigator: the main frame's history of opened layouts, for the Escape key. Quote layouts
// are the home screens: opening one clears the history. LayoutHistory.ini names the quote layouts
// and, for every other layout, where Escape leads. Each remembered layout keeps the parameter
// set it last had. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "util/param_set.h"

// What the navigator asks of its owner (the main frame).
class CSchemeNavigatorHost {
public:
    // The name of the scheme the layout window shows.
    virtual void GetCurrentLayoutName(std::string& name) = 0;
    // The parameter set the layout window holds; empty without a layout window.
    virtual void GetLayoutParamSet(CQVParamSet& params) = 0;

protected:
    ~CSchemeNavigatorHost() = default;
};

class CSchemeNavigator {
public:
    enum BackKind { kBackNone = 0, kBackTarget = 1, kBackPrevious = 2, kBackQuote = 3 };

    struct BackDefine {
        std::string layout;
        std::string target;
        int kind = kBackNone;
    };
    struct Entry {
        std::string name;
        CQVParamSet params;
    };

    explicit CSchemeNavigator(CSchemeNavigatorHost* host);  // borrowed
    virtual ~CSchemeNavigator();
    CSchemeNavigator(const CSchemeNavigator&) = delete;
    CSchemeNavigator& operator=(const CSchemeNavigator&) = delete;

    // LayoutHistory.ini of the configuration folder (under its earlier name where it lacks it).
    void Load();
    // The same from a given file; a missing file leaves both lists empty.
    void LoadFile(const std::string& path);

    bool IsQuoteLayout(const std::string& name) const;
    bool IsCurrentQuoteLayout();
    void PushHistory(const std::string& name);
    // Right after the frame loaded a layout.
    void OnLayoutChanged();
    // Right before the frame loads another layout.
    void SaveParams();
    // Where Escape leads, with the parameters it kept; false when nowhere.
    bool GoBack(std::string& name, CQVParamSet& params);

    const std::vector<std::string>& GetQuoteLayouts() const { return m_quoteLayouts; }
    const std::vector<BackDefine>& GetBackDefines() const { return m_backDefines; }
    const Entry& GetHome() const { return m_home; }
    const std::vector<Entry>& GetHistory() const { return m_history; }

private:
    std::string CurrentName();
    // Index in the history, or -1.
    int FindHistory(const std::string& name) const;

    CSchemeNavigatorHost* m_pHost;
    std::vector<std::string> m_quoteLayouts;
    std::vector<BackDefine> m_backDefines;
    Entry m_home;
    std::vector<Entry> m_history;  // oldest first, each name once
};
