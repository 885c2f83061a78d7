// The common dialogs: what they ask, how an answer is checked and written back the way the
// callers read it, and running them as GTK dialogs or as a wait for the test script.
#include "platform/controls/common_dialogs.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/afx/win_app.h"
#include "platform/controls/print.h"
#include "platform/controls/text_cut.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/ui/internal/backend.h"

namespace qvp::commdlg {

namespace {

// Per thread, and reset to 0 on entry by each dialog function. WriteFiles and PrintDlg set it on
// their own failures, so a FALSE answer with 0 here is a cancel or a null argument, and any other
// value names an error.
thread_local DWORD t_last_error = 0;

// One question being asked. It lives on Ask's stack and is completed either by OnGtkResponse or by
// AnswerCommonDialog; whichever comes first sets `answered`, and the later one is ignored.
struct PendingDialog {
    CommonDialogQuestion question;
    bool answered = false;
    CommonDialogAnswer answer;
    // Null when there is no GTK display, or when MakeGtkDialog has no dialog for the kind.
    GtkWidget* widget = nullptr;
};

// The innermost open question. Ask saves the previous pointer and puts it back, so nested dialogs
// behave as a stack.
thread_local PendingDialog* t_pending = nullptr;

// Both conditions are needed: a GTK dialog on a backend that does not pump native events would
// never get its response, and Ask would wait on it without end.
bool OnGtkDisplay() {
    return std::strcmp(CurrentBackend().Name(), "gtk") == 0 && CurrentBackend().PumpsNativeEvents();
}

// GTK takes UTF-8, while the callers' structures hold GBK.
std::string Utf8(const std::string& gbk) {
    return GbkToUtf8(gbk);
}

// The filter list "desc\0pat\0desc\0pat\0\0" as (description, patterns) pairs.
std::vector<std::pair<std::string, std::string>> ParseFilter(const char* filter) {
    // For "Text\0*.txt\0All\0*.*\0\0" this gives (Text, *.txt) and (All, *.*). An empty
    // description ends the walk, so the list must close with an extra NUL; a null filter gives an
    // empty list.
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* p = filter; p && *p;) {
        std::string desc = p;
        p += desc.size() + 1;
        // A description with no patterns after it is dropped, and the walk stops there.
        if (!*p)
            break;
        std::string patterns = p;
        p += patterns.size() + 1;
        out.emplace_back(std::move(desc), std::move(patterns));
    }
    return out;
}

// "*.bmp;*.jpg" gives two patterns. Empty pieces are skipped, so a trailing ';' adds nothing;
// spaces are kept as part of a pattern.
std::vector<std::string> SplitPatterns(const std::string& patterns) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        std::string p = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!p.empty())
            out.push_back(p);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// Copies the result out of the widget while it still exists, since Ask destroys it as soon as its
// wait ends. Responses other than ACCEPT and OK, closing the window among them, count as a cancel.
// `data` is the PendingDialog on Ask's stack.
void OnGtkResponse(GtkDialog*, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    // AnswerCommonDialog may have got there first; its answer stands.
    if (pending->answered)
        return;
    CommonDialogAnswer& a = pending->answer;
    a.ok = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_OK;
    GtkWidget* w = pending->widget;
    if (a.ok && GTK_IS_FILE_CHOOSER(w)) {
        // The file system's spelling: RunFileDialog decides whether GBK can hold it.
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(w));
        // Both the list and its strings belong to the caller here, so each name is freed once
        // copied and the nodes after the loop.
        for (GSList* n = names; n; n = n->next) {
            a.native_paths.push_back(static_cast<const char*>(n->data));
            g_free(n->data);
        }
        g_slist_free(names);
        if (GtkFileFilter* f = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w))) {
            // Only the list nodes are ours to free; the filters stay with the chooser. The
            // position is turned into the 1-based count of nFilterIndex: the first filter gives 1,
            // and 0 means not found.
            GSList* all = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(w));
            int index = g_slist_index(all, f);
            g_slist_free(all);
            a.filter_index = index >= 0 ? index + 1 : 0;
        }
    } else if (a.ok && GTK_IS_COLOR_CHOOSER(w)) {
        GdkRGBA c;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(w), &c);
        // Channels run from 0.0 to 1.0; adding 0.5 before the cast rounds to nearest, so 0.5
        // becomes 128.
        a.color = RGB(static_cast<int>(c.red * 255 + 0.5), static_cast<int>(c.green * 255 + 0.5),
                      static_cast<int>(c.blue * 255 + 0.5));
    } else if (a.ok && GTK_IS_PRINT_UNIX_DIALOG(w)) {
        GtkPrintUnixDialog* d = GTK_PRINT_UNIX_DIALOG(w);
        GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(d);  // a new reference
        // The shared pointer takes over the new reference and drops it with g_object_unref, so the
        // settings outlive the widget and can travel on into the printer setup.
        a.native_print_settings = std::shared_ptr<void>(settings, g_object_unref);
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(d))
            a.printer = Utf8ToGbk(gtk_printer_get_name(printer));
        // At least one copy, whatever the settings say.
        a.copies = std::max(1, gtk_print_settings_get_n_copies(settings));
        if (gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_RANGES) {
            gint n = 0;
            GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &n);
            if (n > 0) {
                // GTK counts pages from 0, the answer from 1. There is room for one range only, so
                // it runs from the start of the first to the end of the last: "1-2,5-6" becomes 1
                // to 6.
                a.from_page = ranges[0].start + 1;
                a.to_page = ranges[n - 1].end + 1;
            }
            g_free(ranges);
        } else if (gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_SELECTION) {
            a.selection = true;
        }
        // The file printer writes where its URI says; the pages then go there as PDF.
        const char* uri = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(d);
        // Only a virtual printer's URI is taken as a destination. g_filename_from_uri gives null
        // for a URI that is not a local file, and `print_to_file` is then left alone.
        if (uri && printer && gtk_printer_is_virtual(printer)) {
            if (gchar* path = g_filename_from_uri(uri, nullptr, nullptr)) {
                a.print_to_file = Utf8ToGbk(path);
                g_free(path);
            }
        }
    } else if (a.ok && GTK_IS_FONT_CHOOSER(w)) {
        if (PangoFontDescription* d = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(w))) {
            // A description may carry no family, and a null must not reach the string.
            std::string face = Utf8ToGbk(pango_font_description_get_family(d) ? pango_font_description_get_family(d) : "");
            CopyGbkText(face, a.font.lfFaceName, LF_FACESIZE);
            // Pango sizes are points times PANGO_SCALE (1024), the answer is in tenths of a point:
            // 12 pt is 12288, and 12288 * 10 / 1024 = 120.
            a.point_size10 = pango_font_description_get_size(d) * 10 / PANGO_SCALE;
            // Weights are reduced to two: bold (700) and above become FW_BOLD, lighter ones,
            // semibold included, FW_NORMAL. Below, oblique counts as italic.
            a.font.lfWeight = pango_font_description_get_weight(d) >= PANGO_WEIGHT_BOLD ? FW_BOLD : FW_NORMAL;
            a.font.lfItalic = pango_font_description_get_style(d) != PANGO_STYLE_NORMAL;
            pango_font_description_free(d);
        }
    }
    // Set last and for a cancel too, since this is what ends the loop in Ask.
    pending->answered = true;
}

// Builds the widget without showing it. Each kind reads only its own structure, which must then
// not be null: `ofn` for files, `cc` for colours, `cf` for fonts. Printing needs only the
// question.
GtkWidget* MakeGtkDialog(const CommonDialogQuestion& q, const OPENFILENAME* ofn, const CHOOSECOLOR* cc,
                         const CHOOSEFONT* cf) {
    std::string title = Utf8(q.title);
    switch (q.kind) {
        case CommonDialogKind::Open:
        case CommonDialogKind::Save: {
            bool save = q.kind == CommonDialogKind::Save;
            GtkWidget* w = gtk_file_chooser_dialog_new(title.c_str(), nullptr,
                                                       save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                                       "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open",
                                                       GTK_RESPONSE_ACCEPT, nullptr);
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
            gtk_file_chooser_set_select_multiple(chooser, q.multiple);
            // Counted from 1 to match nFilterIndex; an index of 0 or past the end selects no
            // filter here.
            int index = 1;
            for (const auto& [desc, patterns] : ParseFilter(ofn->lpstrFilter)) {
                GtkFileFilter* f = gtk_file_filter_new();
                gtk_file_filter_set_name(f, Utf8(desc).c_str());
                for (const std::string& p : SplitPatterns(patterns))
                    gtk_file_filter_add_pattern(f, Utf8(p).c_str());
                gtk_file_chooser_add_filter(chooser, f);
                if (index++ == static_cast<int>(ofn->nFilterIndex))
                    gtk_file_chooser_set_filter(chooser, f);
            }
            if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir)
                gtk_file_chooser_set_current_folder(chooser, Utf8(ofn->lpstrInitialDir).c_str());
            // GTK accepts a suggested name only in save mode, so an open dialog does not show
            // `q.initial`.
            if (save && !q.initial.empty())
                gtk_file_chooser_set_current_name(chooser, Utf8(q.initial).c_str());
            return w;
        }
        case CommonDialogKind::Color: {
            GtkWidget* w = gtk_color_chooser_dialog_new(title.c_str(), nullptr);
            // Each 0 to 255 channel is scaled to the 0.0 to 1.0 GTK uses, the reverse of the
            // conversion in OnGtkResponse.
            GdkRGBA c{GetRValue(cc->rgbResult) / 255.0, GetGValue(cc->rgbResult) / 255.0, GetBValue(cc->rgbResult) / 255.0, 1.0};
            gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(w), &c);
            // A COLORREF has no place for transparency.
            gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(w), FALSE);
            return w;
        }
        case CommonDialogKind::Font: {
            GtkWidget* w = gtk_font_chooser_dialog_new(title.c_str(), nullptr);
            if (cf->lpLogFont && cf->lpLogFont->lfFaceName[0]) {
                // Pango reads "Family size" in whole points, while iPointSize is in tenths: 120
                // gives 12. The lower bound of 1 covers a size left at 0.
                std::string desc = Utf8(cf->lpLogFont->lfFaceName) + " " + std::to_string(std::max(cf->iPointSize / 10, 1));
                gtk_font_chooser_set_font(GTK_FONT_CHOOSER(w), desc.c_str());
            }
            return w;
        }
        case CommonDialogKind::Print: {
            GtkWidget* w = gtk_print_unix_dialog_new(title.c_str(), nullptr);
            GtkPrintUnixDialog* d = GTK_PRINT_UNIX_DIALOG(w);
            // Capabilities the program declares for itself, whatever the printer can do; page sets
            // and PDF output are added only when the question allows them.
            GtkPrintCapabilities caps = static_cast<GtkPrintCapabilities>(
                GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                (q.page_numbers ? GTK_PRINT_CAPABILITY_PAGE_SET : 0) |
                (q.print_to_file ? GTK_PRINT_CAPABILITY_GENERATE_PDF : 0));
            gtk_print_unix_dialog_set_manual_capabilities(d, caps);
            // The question has a single flag for this, so a selection is both supported and
            // present, or neither.
            gtk_print_unix_dialog_set_support_selection(d, q.selection);
            gtk_print_unix_dialog_set_has_selection(d, q.selection);
            return w;
        }
        default:
            return nullptr;
    }
}

// Runs one question to its answer: on the display with GTK, else waiting for the script. The
// owner is disabled meanwhile; a destroyed owner cancels.
CommonDialogAnswer Ask(HWND owner, const CommonDialogQuestion& q, const OPENFILENAME* ofn = nullptr,
                       const CHOOSECOLOR* cc = nullptr, const CHOOSEFONT* cf = nullptr) {
    // Lives on this stack frame, so nothing may point at it after the return: the widget holding
    // it as signal data is destroyed and `t_pending` put back before then.
    PendingDialog pending;
    pending.question = q;
    PendingDialog* outer = t_pending;
    t_pending = &pending;
    // The top-level window is disabled rather than the owner itself, which may be a child control.
    // If it was already disabled, as under an outer dialog, it is left so at the end; enabling it
    // would open it to input while the outer dialog still runs.
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    bool reenable = root && IsWindowEnabled(root);
    if (reenable)
        EnableWindow(root, FALSE);
    if (OnGtkDisplay()) {
        pending.widget = MakeGtkDialog(q, ofn, cc, cf);
        if (pending.widget) {
            g_signal_connect(pending.widget, "response", G_CALLBACK(OnGtkResponse), &pending);
            gtk_widget_show(pending.widget);
        }
    }
    // Without an owner, only an answer satisfies the condition.
    RunModalLoop([&] { return !pending.answered && (!owner || IsWindow(owner)); });
    if (pending.widget)
        gtk_widget_destroy(pending.widget);
    // The window may have been destroyed during the loop, so the handle is checked again.
    if (reenable && IsWindow(root))
        EnableWindow(root, TRUE);
    t_pending = outer;
    // The wait ended without an answer, which the callers must see as a cancel.
    if (!pending.answered)
        pending.answer.ok = false;
    return pending.answer;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/home/a.txt" gives "/home", without the separator; a bare name gives an empty string.
std::string DirName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Writes the chosen files into the caller's structure; false when its buffer is too small.
bool WriteFiles(OPENFILENAME* ofn, const std::vector<std::string>& paths) {
    // One file is stored as its full path. Several are stored as the folder, then the bare names,
    // then an extra NUL: "/d/a.txt" and "/d/b.txt" become "/d\0a.txt\0b.txt\0\0". The folder comes
    // from the first path alone, so the files must share it, and `paths` must not be empty.
    std::string out;
    if (paths.size() == 1) {
        out = paths[0];
        out.push_back('\0');
    } else {
        out = DirName(paths[0]);
        out.push_back('\0');
        for (const std::string& p : paths) {
            out += BaseName(p);
            out.push_back('\0');
        }
        out.push_back('\0');
    }
    // The size counts the terminators too, so a text that passes fits whole.
    if (!ofn->lpstrFile || out.size() > ofn->nMaxFile) {
        // As the original does: the size needed in the buffer's first two bytes.
        if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
            // Capped because only 16 bits are available for it.
            auto need = static_cast<uint16_t>(std::min<size_t>(out.size(), 0xFFFF));
            std::memcpy(ofn->lpstrFile, &need, 2);
        }
        t_last_error = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(ofn->lpstrFile, out.data(), out.size());
    const std::string& first = paths[0];
    // Both forms put the name at the same place: for "/d/a.txt" the single path gives 8 - 5 = 3,
    // and the folder "/d" with its NUL gives 2 + 1 = 3.
    size_t name_at = paths.size() == 1 ? first.size() - BaseName(first).size() : DirName(first).size() + 1;
    ofn->nFileOffset = static_cast<WORD>(std::min<size_t>(name_at, 0xFFFF));
    std::string name = BaseName(first);
    size_t dot = name.rfind('.');
    // Offset of the first character after the last dot: with the name at 3 and the dot at 1 in
    // "a.txt", 3 + 1 + 1 = 5. A name without a dot gives 0.
    ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? 0 : name_at + dot + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
        CopyGbkText(name, ofn->lpstrFileTitle, static_cast<int>(ofn->nMaxFileTitle));
    return true;
}

// The GBK spelling of a file-system name, or false when GBK cannot hold it exactly (a character
// outside GBK, or bytes that are not UTF-8): a stand-in character would name another file.
bool FileNameToGbk(const std::string& native, std::string* gbk) {
    *gbk = Utf8ToGbk(native);
    return GbkToUtf8(*gbk) == native;
}

// Asks again until the user cancels or the names pass every check, and only then writes to the
// caller's structure, so a cancel leaves it as it was.
BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
    t_last_error = 0;
    if (!ofn)
        return FALSE;
    CommonDialogQuestion q;
    q.kind = save ? CommonDialogKind::Save : CommonDialogKind::Open;
    q.title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "另存为" : "打开");
    for (const auto& [desc, patterns] : ParseFilter(ofn->lpstrFilter))
        q.filters.push_back(patterns);
    // Reading stops at nMaxFile, in case the caller's buffer has no terminator.
    q.initial = ofn->lpstrFile ? std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)) : std::string();
    // Saving takes a single name even when the caller passes the multi-select flag.
    q.multiple = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    for (;;) {
        CommonDialogAnswer a = Ask(ofn->hwndOwner, q, ofn);
        // Names from the file system replace `paths` after conversion to GBK. An answer that fills
        // only `paths` skips this step.
        if (a.ok && !a.native_paths.empty()) {
            a.paths.clear();
            std::string unusable;
            for (const std::string& native : a.native_paths) {
                std::string gbk;
                if (!FileNameToGbk(native, &gbk)) {
                    unusable = gbk;
                    break;
                }
                a.paths.push_back(gbk);
            }
            if (!unusable.empty()) {
                MessageBox(ofn->hwndOwner,
                           (unusable + "\n文件名中含有本程序不能使用的字符（已显示为“?”）。\n请改用其他文件名。").c_str(),
                           q.title.c_str(), MB_OK | MB_ICONWARNING);
                continue;  // back to the dialog for another name
            }
        }
        // An OK without a name is treated as a cancel.
        if (!a.ok || a.paths.empty())
            return FALSE;
        if (!q.multiple)
            a.paths.resize(1);
        // A name without an extension takes the default one.
        std::string ext = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
        // Done before the existence checks, so that they test the name the caller will get. Only
        // the last part of the path is searched for a dot: with "bmp", "/a.b/c" becomes
        // "/a.b/c.bmp", while "v1.2" stays as it is.
        if (!ext.empty())
            for (std::string& p : a.paths)
                if (BaseName(p).find('.') == std::string::npos)
                    p += "." + ext;
        std::string refused;
        for (const std::string& p : a.paths) {
            // Both checks below depend on the caller's flags: without OFN_FILEMUSTEXIST a missing
            // file is accepted, and without OFN_OVERWRITEPROMPT an existing one is taken unasked.
            // The first refusal ends the loop, so at most one message sends the user back.
            bool exists = FileExists(ResolvePath(p));
            if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
                MessageBox(ofn->hwndOwner, (p + "\n找不到文件。\n请检查文件名是否正确。").c_str(), q.title.c_str(),
                           MB_OK | MB_ICONWARNING);
                refused = p;
                break;
            }
            // The conditions are tested left to right, so the message appears only when there is
            // something to replace. Anything but IDYES refuses the name.
            if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists &&
                MessageBox(ofn->hwndOwner, (p + " 已存在。\n要替换它吗？").c_str(), q.title.c_str(),
                           MB_YESNO | MB_ICONWARNING) != IDYES) {
                refused = p;
                break;
            }
        }
        if (!refused.empty()) {
            // A save dialog opens again with the refused name filled in, ready to edit.
            q.initial = BaseName(refused);
            continue;  // back to the dialog for another name
        }
        // With 0, no filter is known and the caller's index is kept.
        if (a.filter_index > 0)
            ofn->nFilterIndex = static_cast<DWORD>(a.filter_index);
        // A buffer that is too small ends the dialog with FALSE instead of asking again; the error
        // code tells it from a cancel.
        return WriteFiles(ofn, a.paths) ? TRUE : FALSE;
    }
}

}  // namespace

}  // namespace qvp::commdlg

BOOL GetOpenFileName(OPENFILENAME* ofn) {
    return qvp::commdlg::RunFileDialog(ofn, false);
}

BOOL GetSaveFileName(OPENFILENAME* ofn) {
    return qvp::commdlg::RunFileDialog(ofn, true);
}

BOOL ChooseColor(CHOOSECOLOR* cc) {
    qvp::commdlg::t_last_error = 0;
    if (!cc)
        return FALSE;
    qvp::CommonDialogQuestion q;
    q.kind = qvp::CommonDialogKind::Color;
    q.title = "颜色";
    qvp::CommonDialogAnswer a = qvp::commdlg::Ask(cc->hwndOwner, q, nullptr, cc);
    if (!a.ok)
        return FALSE;
    // A COLORREF is 0x00BBGGRR; the top byte is cleared.
    cc->rgbResult = a.color & 0x00FFFFFF;
    return TRUE;
}

BOOL ChooseFont(CHOOSEFONT* cf) {
    qvp::commdlg::t_last_error = 0;
    // The LOGFONT is needed both for the starting font and for the result.
    if (!cf || !cf->lpLogFont)
        return FALSE;
    qvp::CommonDialogQuestion q;
    q.kind = qvp::CommonDialogKind::Font;
    q.title = "字体";
    q.initial = cf->lpLogFont->lfFaceName;
    qvp::CommonDialogAnswer a = qvp::commdlg::Ask(cf->hwndOwner, q, nullptr, nullptr, cf);
    if (!a.ok)
        return FALSE;
    LOGFONTA font = a.font;
    // A height already in the answer is kept. Otherwise tenths of a point become pixels at 96 per
    // inch, rounded by the 360: 120 gives (11520 + 360) / 720 = 16, stored as -16, since a
    // negative height means character height rather than cell height.
    if (a.point_size10 > 0) {
        cf->iPointSize = a.point_size10;
        if (font.lfHeight == 0)
            font.lfHeight = -((a.point_size10 * 96 + 360) / 720);
    }
    // Has to come before the caller's structure is overwritten, as it reads the old character set
    // from there.
    if (!font.lfCharSet)
        font.lfCharSet = cf->lpLogFont->lfCharSet;
    *cf->lpLogFont = font;
    if (cf->Flags & CF_EFFECTS)
        cf->rgbColors = a.color;
    return TRUE;
}

// With PD_RETURNDEFAULT nothing is asked and the first printer is used with the caller's copy
// count. Otherwise the answer is turned into flags, page range and printer setup. Either way a
// device context is made only for PD_RETURNDC.
BOOL PrintDlg(PRINTDLG* pd) {
    qvp::commdlg::t_last_error = 0;
    if (!pd)
        return FALSE;
    // The list must hold at least one printer. This entry also stays in use when the answer names
    // none.
    qvp::PrinterSetup setup = qvp::Printers().front();
    if (!(pd->Flags & PD_RETURNDEFAULT)) {
        qvp::CommonDialogQuestion q;
        q.kind = qvp::CommonDialogKind::Print;
        q.title = (pd->Flags & PD_PRINTSETUP) ? "打印设置" : "打印";
        q.min_page = pd->nMinPage;
        q.max_page = pd->nMaxPage;
        q.page_numbers = !(pd->Flags & PD_NOPAGENUMS);
        q.selection = !(pd->Flags & PD_NOSELECTION);
        q.print_to_file = !(pd->Flags & (PD_HIDEPRINTTOFILE | PD_DISABLEPRINTTOFILE));
        qvp::CommonDialogAnswer a = qvp::commdlg::Ask(pd->hwndOwner, q);
        if (!a.ok)
            return FALSE;
        if (!a.printer.empty()) {
            // A printer of the display is taken as it is named; without a display it must be known.
            bool known = a.native_print_settings != nullptr;
            for (const qvp::PrinterSetup& p : qvp::Printers())
                if (p.name == a.printer)
                    setup = p, known = true;
            if (!known) {
                qvp::commdlg::t_last_error = PDERR_PRINTERNOTFOUND;
                return FALSE;
            }
            // For a printer known only to the display, just the name changes; the other fields
            // remain those of the first printer.
            setup.name = a.printer;
        }
        pd->nCopies = static_cast<WORD>(std::clamp(a.copies, 1, 999));
        // These flags carry the caller's wishes in and the user's choice out, so the old values
        // are cleared before the new ones are set.
        pd->Flags &= ~(PD_PAGENUMS | PD_SELECTION | PD_PRINTTOFILE);
        // A selection wins over a page range, and either counts only if the question offered it.
        // With neither flag set, the whole document is meant.
        if (a.selection && q.selection) {
            pd->Flags |= PD_SELECTION;
        } else if (a.from_page > 0 && q.page_numbers) {
            // A range outside the document's pages is brought inside, never widened.
            const int lo = pd->nMinPage ? pd->nMinPage : 1;
            // No upper page given: the limit is the largest value a WORD can hold.
            const int hi = pd->nMaxPage ? pd->nMaxPage : 0xFFFF;
            // For pages 1 to 10, an answer of 5 to 20 becomes 5 to 10, and 15 to 20 becomes 10 to
            // 10. The end is clamped from `from` upwards, so 5 to 3 becomes 5 to 5. std::clamp
            // requires nMinPage not to exceed a non-zero nMaxPage.
            const int from = std::clamp(a.from_page, lo, hi);
            const int to = std::clamp(a.to_page > 0 ? a.to_page : a.from_page, from, hi);
            pd->Flags |= PD_PAGENUMS;
            pd->nFromPage = static_cast<WORD>(from);
            pd->nToPage = static_cast<WORD>(to);
        }
        if (!a.print_to_file.empty()) {
            pd->Flags |= PD_PRINTTOFILE;
            setup.to_file = a.print_to_file;
        }
        // Null when the answer did not come from the GTK print dialog.
        setup.native = a.native_print_settings;
    }
    setup.copies = pd->nCopies;
    if (pd->Flags & PD_RETURNDC)
        pd->hDC = qvp::CreatePrinterDC(setup);  // a new one each time, the caller's to delete
    return TRUE;
}

DWORD CommDlgExtendedError() {
    return qvp::commdlg::t_last_error;
}

namespace qvp {

// A copy of the innermost question on this thread, or a default-built one when none is open.
CommonDialogQuestion ActiveCommonDialog() {
    return commdlg::t_pending ? commdlg::t_pending->question : CommonDialogQuestion();
}

// Answers the innermost question, and must run on the thread that asked it, as `t_pending` is per
// thread. False when nothing is open or an answer is already in; the first one is kept. Ask
// returns once its loop tests the condition again.
bool AnswerCommonDialog(const CommonDialogAnswer& answer) {
    if (!commdlg::t_pending || commdlg::t_pending->answered)
        return false;
    commdlg::t_pending->answer = answer;
    commdlg::t_pending->answered = true;
    return true;
}

// Null also while a question is open without a GTK dialog.
void* ActiveCommonDialogWidget() {
    return commdlg::t_pending ? commdlg::t_pending->widget : nullptr;
}

}  // namespace qvp

// ---- The framework's dialogs ----

CFileDialog::CFileDialog(BOOL open, const char* default_ext, const char* file_name, DWORD flags, const char* filter,
                         CWnd* parent)
    : CCommonDialog(parent), open_(open), file_buffer_(64 * 1024, '\0') {
    // "a|b|c|d||" becomes "a\0b\0c\0d\0\0".
    if (filter) {
        filter_ = filter;
        std::replace(filter_.begin(), filter_.end(), '|', '\0');
        // One more NUL, so that a filter written without the closing "||" still ends the way
        // ParseFilter expects.
        filter_.push_back('\0');
    }
    default_ext_ = default_ext ? default_ext : "";
    if (file_name)
        qvp::CopyGbkText(file_name, file_buffer_.data(), static_cast<int>(file_buffer_.size()));
    m_ofn.Flags = flags | OFN_EXPLORER;
    // The structure points into this object's own buffer, so the result, and the getters that read
    // it, last as long as the object.
    m_ofn.lpstrFile = file_buffer_.data();
    m_ofn.nMaxFile = static_cast<DWORD>(file_buffer_.size());
}

CFileDialog::~CFileDialog() {
    if (m_hWnd)
        DestroyWindow();
}

BOOL CFileDialog::OnInitDialog() {
    return TRUE;
}

// Shows a window of its own for the time of the question, runs the dialog over the same `m_ofn`
// that OnPaint draws, then removes the window.
INT_PTR CFileDialog::DoModal() {
    // The parent, else the main window, else no owner at all.
    m_ofn.hwndOwner = m_hWndParent ? m_hWndParent : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr);
    // Set from the members on each run, replacing whatever `m_ofn` held for the filter and default
    // extension.
    m_ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.data();
    m_ofn.lpstrDefExt = default_ext_.empty() ? nullptr : default_ext_.c_str();
    title_ = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (open_ ? "打开" : "另存为");
    // The dialog's own window, centred on its owner.
    const int width = 420, height = 180;
    // Without an owner, the dialog is centred on the screen.
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (m_ofn.hwndOwner)
        ::GetWindowRect(m_ofn.hwndOwner, &around);
    // For an owner from 100 to 900 this gives (100 + 900 - 420) / 2 = 290. The lower bound of 0
    // keeps the left and top edges on the screen.
    const int x = std::max(0, (around.left + around.right - width) / 2);
    const int y = std::max(0, (around.top + around.bottom - height) / 2);
    // On a GTK display the chooser is what the user sees, so this window is created hidden.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | (qvp::commdlg::OnGtkDisplay() ? 0 : WS_VISIBLE);
    const char* window_class =
        AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    // A modal frame, as the file dialogs' own template has.
    if (CreateEx(WS_EX_DLGMODALFRAME, window_class, title_.c_str(), style, CRect(x, y, x + width, y + height),
                 m_ofn.hwndOwner ? CWnd::FromHandle(m_ofn.hwndOwner) : nullptr, 0))
        ::UpdateWindow(m_hWnd);
    // Called even if the window could not be created; the return value is not used.
    OnInitDialog();
    BOOL ok = open_ ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
    // The window may already be gone, for instance with a destroyed owner.
    if (m_hWnd)
        DestroyWindow();
    // A buffer that is too small also comes out as IDCANCEL; CommDlgExtendedError tells the two
    // apart.
    return ok ? IDOK : IDCANCEL;
}

void CFileDialog::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The question asked: the folder, the name and the type, as a reader of the screen sees it.
    std::string folder = m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
    if (folder.empty()) {
        // Where the choosers start without a folder: the current one.
        char here[4096];
        if (getcwd(here, sizeof here))
            folder = qvp::Utf8ToGbk(here);
    }
    std::string type;
    // Counted from 1 like nFilterIndex; an index that matches no entry leaves the type blank.
    int index = 1;
    for (const auto& [desc, patterns] : qvp::commdlg::ParseFilter(m_ofn.lpstrFilter))
        if (index++ == static_cast<int>(m_ofn.nFilterIndex))
            type = desc;
    const std::string lines[] = {
        std::string("查找范围: ") + folder,
        std::string("文件名: ") + (m_ofn.lpstrFile ? std::string(m_ofn.lpstrFile, strnlen(m_ofn.lpstrFile, m_ofn.nMaxFile)) : ""),
        std::string("文件类型: ") + type,
    };
    HGDIOBJ old = ::SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Three rows, 20 high and 28 apart, with tops at 14, 42 and 70.
    int top = 14;
    for (const std::string& line : lines) {
        RECT r{12, top, client.right - 12, top + 20};
        ::DrawText(dc, line.c_str(), static_cast<int>(line.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        top += 28;
    }
    ::SelectObject(dc, old);
    ::EndPaint(m_hWnd, &ps);
}

// Closing does not destroy the window here: it answers the open question with a cancel, which ends
// the wait in Ask, and DoModal then does the destroying.
void CFileDialog::OnClose() {
    qvp::CommonDialogAnswer cancel;
    cancel.ok = false;
    qvp::AnswerCommonDialog(cancel);
}

// Reads back the layout WriteFiles produces: "/d\0a.txt\0b.txt\0\0" gives "/d/a.txt" and
// "/d/b.txt". An empty buffer gives an empty list.
std::vector<std::string> CFileDialog::GetPathNames() const {
    std::vector<std::string> out;
    const char* p = m_ofn.lpstrFile;
    if (!p || !*p)
        return out;
    std::string first = p;
    const char* next = p + first.size() + 1;
    // Text after the first string means that the first is a folder and the rest are names in it.
    if (!*next) {
        out.push_back(first);
        return out;
    }
    for (; *next; next += std::strlen(next) + 1)
        out.push_back(first + "/" + next);
    return out;
}

// With several files chosen, this is the first, and the name, extension, title and folder getters
// below all describe that one.
std::string CFileDialog::GetPathName() const {
    std::vector<std::string> all = GetPathNames();
    return all.empty() ? std::string() : all[0];
}

std::string CFileDialog::GetFileName() const {
    std::string path = GetPathName();
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the part after the last dot, without the dot: "a.tar.gz" gives "gz".
std::string CFileDialog::GetFileExt() const {
    std::string name = GetFileName();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Cuts at the same last dot as GetFileExt, so "a.tar.gz" gives "a.tar"; a name without a dot comes
// back whole.
std::string CFileDialog::GetFileTitle() const {
    std::string name = GetFileName();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFileDialog::GetFolderPath() const {
    std::string path = GetPathName();
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) : CCommonDialog(parent) {
    // Serves as both the starting colour and the result; a cancel leaves it unchanged.
    m_cc.rgbResult = initial;
    m_cc.Flags = flags | CC_RGBINIT;
    m_cc.lpCustColors = custom_;
}

INT_PTR CColorDialog::DoModal() {
    // Unlike CFileDialog, there is no fallback to the main window: without a parent, nothing is
    // disabled during the question.
    m_cc.hwndOwner = m_hWndParent;
    return ChooseColor(&m_cc) ? IDOK : IDCANCEL;
}

CFontDialog::CFontDialog(const LOGFONTA* initial, DWORD flags, CDC*, CWnd* parent) : CCommonDialog(parent) {
    // Without a starting font, `m_lf` keeps its own initial values and the flag for a given font
    // is not added.
    if (initial)
        m_lf = *initial;
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = flags | (initial ? CF_INITTOLOGFONTSTRUCT : 0);
}

INT_PTR CFontDialog::DoModal() {
    m_cf.hwndOwner = m_hWndParent;
    // Pointed at `m_lf` again before each run, so the chosen font lands there even if `m_cf` was
    // changed in between.
    m_cf.lpLogFont = &m_lf;
    return ChooseFont(&m_cf) ? IDOK : IDCANCEL;
}
