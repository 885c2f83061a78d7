/*
 * Works out which layout Escape returns to, and with which parameters. Loading fills two lists
 * from an ini file: quote layouts and one back rule per other layout. Each time the frame changes
 * layout, SaveParams stores the outgoing layout's parameters and OnLayoutChanged then records the
 * new one, as home or at the end of the history. GoBack applies the current layout's rule and
 * trims the history to match, but loads nothing itself: the caller does, and OnLayoutChanged then
 * finds the history already in shape.
 */
#include "terminal/scheme_navigator.h"

#include <strings.h>

#include <algorithm>

#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"

namespace {

// The lists of names are read into buffers of this size; a longer list is cut.
constexpr uint32_t kListBytes = 8092;
constexpr uint32_t kValueBytes = 261;  // at most 260 characters

// Blank text gives an empty string, which LoadFile takes as "no name". Blanks inside the text
// stay.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The three reserved words match in any letter case; other text is taken as a layout name, which
// is later compared case-sensitively.
int KindOf(const std::string& value) {
    if (strcasecmp(value.c_str(), "<Quote>") == 0)
        return CSchemeNavigator::kBackQuote;
    if (strcasecmp(value.c_str(), "<PrevLayout>") == 0)
        return CSchemeNavigator::kBackPrevious;
    if (strcasecmp(value.c_str(), "<None>") == 0)
        return CSchemeNavigator::kBackNone;
    return CSchemeNavigator::kBackTarget;
}

}  // namespace

CSchemeNavigator::CSchemeNavigator(CSchemeNavigatorHost* host) : m_pHost(host) {}

CSchemeNavigator::~CSchemeNavigator() = default;

void CSchemeNavigator::Load() {
    const std::string sys = QV_GetSysPath(0);
    const std::string file = sys + "/LayoutHistory.ini";
    // A tree that was never given the file under this name keeps the one earlier builds shipped.
    LoadFile(qvp::FileExists(file) ? file : sys + "/SpecLayout.ini");
}

void CSchemeNavigator::LoadFile(const std::string& path) {
    m_quoteLayouts.clear();
    m_backDefines.clear();
    std::vector<char> buffer(kListBytes, '\0');

    GetPrivateProfileString("QuoteLayout", "Layouts", "", buffer.data(), kListBytes, path.c_str());
    std::string list(buffer.data());
    size_t start = 0;
    // "A, B:C" yields A, an empty piece, B and C; the empty piece is dropped. At the last name end
    // is list.size(), so start becomes size + 1 and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find_first_of(" \t,:", start);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = Trim(list.substr(start, end - start));
        if (!name.empty() && !IsQuoteLayout(name))
            m_quoteLayouts.push_back(name);
        start = end + 1;
    }

    std::fill(buffer.begin(), buffer.end(), '\0');
    // A null key asks for the names of all keys in the section, each ended by a NUL, with one more
    // NUL after the last. For keys AB and C, at goes 0, 3, 5 and stops on that extra NUL.
    const uint32_t length = GetPrivateProfileString("BackDefine", nullptr, "", buffer.data(), kListBytes, path.c_str());
    for (uint32_t at = 0; at < length && buffer[at] != '\0';) {
        const std::string key(&buffer[at]);
        at += static_cast<uint32_t>(key.size()) + 1;
        const std::string layout = Trim(key);
        char value[kValueBytes] = {};
        // Looked up by the key as listed, not by its trimmed form.
        GetPrivateProfileString("BackDefine", key.c_str(), "", value, kValueBytes, path.c_str());
        const std::string target = Trim(value);
        if (layout.empty() || target.empty())
            continue;
        // The first usable rule for a layout wins; later duplicates are ignored.
        const bool known = std::any_of(m_backDefines.begin(), m_backDefines.end(),
                                       [&](const BackDefine& d) { return d.layout == layout; });
        if (known)
            continue;
        const int kind = KindOf(target);
        m_backDefines.push_back({layout, kind == kBackTarget ? target : std::string(), kind});
    }
}

// Empty without a host. Neither list holds an empty name, so GoBack then returns false.
std::string CSchemeNavigator::CurrentName() {
    std::string name;
    if (m_pHost)
        m_pHost->GetCurrentLayoutName(name);
    return name;
}

bool CSchemeNavigator::IsQuoteLayout(const std::string& name) const {
    return std::find(m_quoteLayouts.begin(), m_quoteLayouts.end(), name) != m_quoteLayouts.end();
}

bool CSchemeNavigator::IsCurrentQuoteLayout() {
    return IsQuoteLayout(CurrentName());
}

int CSchemeNavigator::FindHistory(const std::string& name) const {
    for (size_t i = 0; i < m_history.size(); ++i)
        if (m_history[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void CSchemeNavigator::PushHistory(const std::string& name) {
    const int at = FindHistory(name);
    if (at < 0) {
        m_history.push_back({name, {}});
        return;
    }
    // Already newest: the entry keeps its parameters. GoBack relies on this, since the layout it
    // returns to is announced again through OnLayoutChanged.
    if (at == static_cast<int>(m_history.size()) - 1)
        return;
    // Moving an entry to the end drops its parameters: pushing A on A, B, C gives B, C, A with A
    // empty.
    m_history.erase(m_history.begin() + at);
    m_history.push_back({name, {}});
}

void CSchemeNavigator::OnLayoutChanged() {
    const std::string current = CurrentName();
    if (IsQuoteLayout(current)) {
        // Home keeps its parameters only if the same quote layout comes up with an empty history,
        // as after GoBack, which clears it first. Opened afresh from a deeper layout, it starts
        // empty.
        if (m_home.name != current || !m_history.empty())
            m_home = {current, {}};
        m_history.clear();
        return;
    }
    PushHistory(current);
}

void CSchemeNavigator::SaveParams() {
    CQVParamSet params;
    if (m_pHost)
        m_pHost->GetLayoutParamSet(params);
    const std::string current = CurrentName();
    if (IsQuoteLayout(current)) {
        m_home.params = params;
        return;
    }
    // A layout GoBack has just removed is no longer found here, so its parameters are not kept.
    const int at = FindHistory(current);
    if (at >= 0)
        m_history[at].params = params;
}

bool CSchemeNavigator::GoBack(std::string& name, CQVParamSet& params) {
    const std::string current = CurrentName();
    auto define = std::find_if(m_backDefines.begin(), m_backDefines.end(),
                               [&](const BackDefine& d) { return d.layout == current; });
    if (define == m_backDefines.end() || IsQuoteLayout(current))
        return false;
    // The current layout must be the last entry, or the pop for kBackPrevious would remove a
    // different one.
    if (m_history.empty() || m_history.back().name != current)
        PushHistory(current);

    std::string outName;
    CQVParamSet outParams;
    switch (define->kind) {
    case kBackTarget:
        outName = define->target;
        if (IsQuoteLayout(define->target)) {
            // Parameters are kept for one quote layout only, the last home; another one opens with
            // an empty set.
            if (define->target == m_home.name)
                outParams = m_home.params;
            m_history.clear();
        } else if (const int at = FindHistory(define->target); at >= 0) {
            outParams = m_history[at].params;
            // Drops what came after the target: from C back to A, the history A, B, C becomes A.
            m_history.erase(m_history.begin() + at + 1, m_history.end());
        }
        break;
    case kBackPrevious:
        // Removes the current layout, so the entry now last is the one opened before it; with none
        // left, home takes its place.
        m_history.pop_back();
        if (m_history.empty()) {
            outName = m_home.name;
            outParams = m_home.params;
        } else {
            outName = m_history.back().name;
            outParams = m_history.back().params;
        }
        break;
    case kBackQuote:
        outName = m_home.name;
        outParams = m_home.params;
        m_history.clear();
        break;
    default:
        break;
    }
    // Reached with no name for kBackNone, or when no home was recorded yet. The caller's name and
    // params stay untouched.
    if (outName.empty())
        return false;
    name = outName;
    params = outParams;
    return true;
}
