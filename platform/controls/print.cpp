// Printer DCs: each page is drawn into a paper-sized picture at the printer's resolution and kept
// until the document ends; then the pages go to a PDF or PNG file or through GTK's print operation
// to the printer the dialog chose.
#include "platform/controls/print.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/afx/win_app.h"
#include "platform/gfx/surface_internal.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/ui/internal/backend.h"

namespace qvp {
namespace {

// Keeps one record per printer DC and moves it from Idle through InDocument to InPage and back; a
// call made in the wrong state answers SP_ERROR. CreatePrinterDC registers the record, StartPage
// blanks its single paper surface, and EndPage copies the finished paper into the page list.
// EndDoc sends that list to one destination, chosen by the output name, while AbortDoc throws it
// away; both add an entry to the print log. The registry, the log and the printer list share one
// lock. The dialog and print information classes at the end create printer DCs and answer the page
// range to print.
enum class PrintJobState { Idle, InDocument, InPage };

// A printer DC's record. Owned by the registry below; the DC's surface is `paper`.
struct PrintJob {
    // Holds the values after clamping in CreatePrinterDC, so dpi is at least 36 and can be divided
    // by.
    PrinterSetup setup;
    // One surface serves every page of the DC, so a finished page has to be copied out before the
    // next StartPage blanks it.
    cairo_surface_t* paper = nullptr;
    PrintJobState state = PrintJobState::Idle;
    std::string doc_name, output;
    // Owned copies in page order. Only EndPage adds to them, so a page still being drawn is not in
    // the list.
    std::vector<cairo_surface_t*> pages;
    ~PrintJob() {
        DropPages();
        if (paper)
            cairo_surface_destroy(paper);
    }
    // Clearing after the destroy calls leaves no stale pointers, so the destructor can call this
    // again after EndDoc or AbortDoc already has.
    void DropPages() {
        for (cairo_surface_t* p : pages)
            cairo_surface_destroy(p);
        pages.clear();
    }
};

// Printer DCs are used by one thread at a time like every DC; the lock keeps the registry whole
// when two threads print to their own DCs.
std::mutex g_print_lock;
// Allocated once and never freed, so the map still exists if a DC is deleted while static objects
// are being destroyed at exit.
std::map<HDC, std::unique_ptr<PrintJob>>& PrintJobs() {
    static auto* jobs = new std::map<HDC, std::unique_ptr<PrintJob>>;
    return *jobs;
}
std::vector<PrintedDocument>& PrintLog() {
    static auto* log = new std::vector<PrintedDocument>;
    return *log;
}

// Answers null for a DC that has no print record. The lock covers only the lookup: the returned
// pointer stays valid until the DC is deleted, so a DC must not be deleted while another call is
// using its job.
PrintJob* PrintJobOf(HDC hdc) {
    std::lock_guard<std::mutex> lock(g_print_lock);
    auto it = PrintJobs().find(hdc);
    return it == PrintJobs().end() ? nullptr : it->second.get();
}

// Runs as the delete hook that CreatePrinterDC sets. The record is moved out of the map under the
// lock but destroyed after the inner block ends, so freeing large page surfaces does not hold up
// other threads.
void ForgetPrintJob(HDC hdc) {
    std::unique_ptr<PrintJob> job;
    {
        std::lock_guard<std::mutex> lock(g_print_lock);
        auto it = PrintJobs().find(hdc);
        if (it == PrintJobs().end())
            return;
        job = std::move(it->second);
        PrintJobs().erase(it);
    }
}

// A new ARGB32 surface starts out transparent, and a reused one still shows the last page;
// painting opaque white handles both.
void PrintClearPaper(cairo_surface_t* paper) {
    cairo_t* cr = cairo_create(paper);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// Only `s` is lowered, so `tail` must be given in lower case.
bool PrintEndsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    // The cast matters for GBK names: bytes above 0x7F are negative where char is signed, and
    // std::tolower is undefined for those.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

// "name.png" becomes "name-1.png", "name-2.png" ...
std::string PrintPagePngPath(const std::string& path, size_t page) {
    // Page numbers start at 1 here. A name without the extension is kept whole, so "scan" gives
    // "scan-1.png".
    std::string stem = PrintEndsWithNoCase(path, ".png") ? path.substr(0, path.size() - 4) : path;
    return stem + "-" + std::to_string(page) + ".png";
}

bool WritePdf(const PrintJob& job, const std::string& path_gbk) {
    const std::string path = OsName(path_gbk);
    if (path.empty()) {
        return false;
    }
    // Points on paper: the pages are pictures at the printer's resolution, scaled to fit.
    const double scale = 72.0 / job.setup.dpi;
    // At 150 dpi the scale is 72 / 150 = 0.48, so a paper of 1240 by 1754 pixels becomes 595.2 by
    // 841.92 points.
    cairo_surface_t* pdf =
        cairo_pdf_surface_create(path.c_str(), job.setup.paper_width * scale, job.setup.paper_height * scale);
    cairo_t* cr = cairo_create(pdf);
    for (cairo_surface_t* page : job.pages) {
        // Save and restore keep the scale from multiplying: without them the second page would be
        // drawn at 0.48 * 0.48.
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, page, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the file, so the status is read only afterwards. Cairo keeps an
    // error on the surface once it occurs, which lets this one check also cover a path that could
    // not be opened.
    cairo_surface_finish(pdf);
    const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    return ok;
}

// Lives on the stack of PrintThroughGtk, which stays there while the operation runs and calls back
// for pages.
struct GtkPrintPages {
    const PrintJob* job;
};

// GTK counts pages from 0, matching the index into `pages`. The scale maps the picture's width to
// the context's width, for example 595.2 points / 1240 pixels = 0.48, and serves both axes so that
// the proportions hold.
void OnGtkDrawPrintPage(GtkPrintOperation*, GtkPrintContext* context, gint page, gpointer data) {
    const PrintJob* job = static_cast<GtkPrintPages*>(data)->job;
    if (page < 0 || page >= static_cast<gint>(job->pages.size()))
        return;
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    const double scale = gtk_print_context_get_width(context) / job->setup.paper_width;
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, job->pages[page], 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Sends the pages to the display's printer with the settings its dialog chose.
bool PrintThroughGtk(PrintJob& job) {
    GtkPrintOperation* op = gtk_print_operation_new();
    // `native` is an untyped pointer, so whoever fills it must store a GtkPrintSettings there.
    // Without it the operation runs on GTK's defaults.
    if (job.setup.native)
        gtk_print_operation_set_print_settings(op, static_cast<GtkPrintSettings*>(job.setup.native.get()));
    gtk_print_operation_set_n_pages(op, static_cast<gint>(job.pages.size()));
    // The pictures already contain the paper's margins. With the full page the context spans the
    // whole sheet, so those margins are not added a second time.
    gtk_print_operation_set_use_full_page(op, TRUE);
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    gtk_print_operation_set_job_name(op, GbkToUtf8(job.doc_name).c_str());
    GtkPrintPages pages{&job};
    g_signal_connect(op, "draw-page", G_CALLBACK(OnGtkDrawPrintPage), &pages);
    GError* error = nullptr;
    // The PRINT action starts at once without showing GTK's dialog, since the user has already
    // made the choice.
    const GtkPrintOperationResult r = gtk_print_operation_run(op, GTK_PRINT_OPERATION_ACTION_PRINT, nullptr, &error);
    if (error) {
        std::fprintf(stderr, "qvp: printing %s failed: %s\n", GbkToUtf8(job.doc_name).c_str(), error->message);
        g_error_free(error);
    }
    g_object_unref(op);
    // Only APPLY counts as printed; a cancelled or failed operation makes EndDoc answer SP_ERROR.
    return r == GTK_PRINT_OPERATION_RESULT_APPLY;
}

// Both conditions must hold before EndDoc uses GTK. Otherwise a document without an output name is
// only entered in the log and still counts as a success.
bool PrintOnGtkDisplay() {
    return std::strcmp(CurrentBackend().Name(), "gtk") == 0 && CurrentBackend().PumpsNativeEvents();
}

}  // namespace

namespace {
// Never empty: it starts with one default printer and SetPrinters keeps at least one, which
// CPrintDialog::CreatePrinterDC relies on when it takes the front entry.
std::vector<PrinterSetup>& PrinterList() {
    static auto* list = new std::vector<PrinterSetup>{PrinterSetup{}};
    return *list;
}
}  // namespace

void SetPrinters(const std::vector<PrinterSetup>& printers) {
    std::lock_guard<std::mutex> lock(g_print_lock);
    PrinterList() = printers.empty() ? std::vector<PrinterSetup>{PrinterSetup{}} : printers;
}

// Returns a copy made under the lock, so the caller can walk it while another thread replaces the
// list.
std::vector<PrinterSetup> Printers() {
    std::lock_guard<std::mutex> lock(g_print_lock);
    return PrinterList();
}

// Brings the setup into workable limits first, since the surface size, the printable rectangle and
// the DC traits all derive from it.
HDC CreatePrinterDC(const PrinterSetup& setup_in) {
    PrinterSetup setup = setup_in;
    setup.dpi = std::clamp(setup.dpi, 36, 1200);
    setup.paper_width = std::clamp(setup.paper_width, 16, 20000);
    setup.paper_height = std::clamp(setup.paper_height, 16, 20000);
    // Must follow the paper clamps, because its limit depends on them. On 16 by 16 paper the
    // margin can be at most 16 / 2 - 1 = 7, which leaves a printable strip 2 pixels wide.
    setup.margin = std::clamp(setup.margin, 0, std::min(setup.paper_width, setup.paper_height) / 2 - 1);
    auto job = std::make_unique<PrintJob>();
    job->paper = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, setup.paper_width, setup.paper_height);
    PrintClearPaper(job->paper);
    // With the default setup this is 25, 25 to 1215, 1729.
    const RECT printable = {setup.margin, setup.margin, setup.paper_width - setup.margin,
                            setup.paper_height - setup.margin};
    HDC hdc = CreateSurfaceDC(job->paper, POINT{setup.margin, setup.margin}, printable);
    DeviceTraits traits;
    traits.dpi_x = traits.dpi_y = setup.dpi;
    traits.printer = true;
    traits.physical = {setup.paper_width, setup.paper_height};
    traits.physical_offset = {setup.margin, setup.margin};
    SetDCDeviceTraits(hdc, traits);
    SetSurfaceDCDeleteHook(hdc, ForgetPrintJob);
    // Moved only now, because the rectangle and traits above still read the local setup.
    job->setup = std::move(setup);
    std::lock_guard<std::mutex> lock(g_print_lock);
    PrintJobs()[hdc] = std::move(job);
    return hdc;
}

std::string PrinterName(HDC hdc) {
    PrintJob* job = PrintJobOf(hdc);
    return job ? job->setup.name : std::string();
}

std::vector<PrintedDocument> PrintedDocuments() {
    std::lock_guard<std::mutex> lock(g_print_lock);
    return PrintLog();
}

void ClearPrintedDocuments() {
    std::lock_guard<std::mutex> lock(g_print_lock);
    PrintLog().clear();
}

}  // namespace qvp

using qvp::PrintJob;
using qvp::PrintJobState;

// Needs an idle DC, so documents cannot nest. A non-null lpszOutput wins over the printer's own
// to_file, even when it is an empty string.
int StartDoc(HDC hdc, const DOCINFO* info) {
    PrintJob* job = qvp::PrintJobOf(hdc);
    if (!job || job->state != PrintJobState::Idle)
        return SP_ERROR;
    job->doc_name = info && info->lpszDocName ? info->lpszDocName : "";
    job->output = info && info->lpszOutput ? info->lpszOutput : job->setup.to_file;
    job->DropPages();
    job->state = PrintJobState::InDocument;
    // Job numbers are shared by all printer DCs, hence the atomic. They start at 1 because callers
    // take zero or less as failure.
    static std::atomic<int> next_job{0};
    return ++next_job;
}

int StartPage(HDC hdc) {
    PrintJob* job = qvp::PrintJobOf(hdc);
    if (!job || job->state != PrintJobState::InDocument)
        return SP_ERROR;
    qvp::PrintClearPaper(job->paper);
    job->state = PrintJobState::InPage;
    return 1;
}

// Closes the page by copying the paper into a surface without alpha, then returns to InDocument so
// that StartPage is accepted again.
int EndPage(HDC hdc) {
    PrintJob* job = qvp::PrintJobOf(hdc);
    if (!job || job->state != PrintJobState::InPage)
        return SP_ERROR;
    // Pending drawing has to reach the pixels before they are used as a source.
    cairo_surface_flush(job->paper);
    cairo_surface_t* page =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, job->setup.paper_width, job->setup.paper_height);
    cairo_t* cr = cairo_create(page);
    cairo_set_source_surface(cr, job->paper, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    job->pages.push_back(page);
    job->state = PrintJobState::InDocument;
    return 1;
}

int EndDoc(HDC hdc) {
    PrintJob* job = qvp::PrintJobOf(hdc);
    if (!job || job->state == PrintJobState::Idle)
        return SP_ERROR;
    // A page left open still counts: it is closed here, before the page total is taken.
    if (job->state == PrintJobState::InPage)
        EndPage(hdc);
    qvp::PrintedDocument record;
    record.printer = job->setup.name;
    record.name = job->doc_name;
    record.pages = static_cast<int>(job->pages.size());
    record.copies = job->setup.copies;
    bool ok = true;
    if (!job->output.empty() && qvp::PrintEndsWithNoCase(job->output, ".pdf")) {
        ok = qvp::WritePdf(*job, job->output);
        record.files.push_back(job->output);
    } else if (!job->output.empty()) {
        // Stops at the first page that cannot be saved; files already written stay on disk.
        for (size_t i = 0; i < job->pages.size() && ok; ++i) {
            const std::string path = qvp::PrintPagePngPath(job->output, i + 1);
            ok = qvp::SaveSurfacePng(job->pages[i], qvp::OsName(path));
            record.files.push_back(path);
        }
    } else if (qvp::PrintOnGtkDisplay()) {
        ok = qvp::PrintThroughGtk(*job);
    }
    // Done on failure too, so the DC is ready for another StartDoc either way.
    job->DropPages();
    job->state = PrintJobState::Idle;
    {
        std::lock_guard<std::mutex> lock(qvp::g_print_lock);
        qvp::PrintLog().push_back(std::move(record));
    }
    return ok ? 1 : SP_ERROR;
}

// Accepted inside a page as well. The log counts only pages that EndPage completed, so aborting
// during page 3 records 2.
int AbortDoc(HDC hdc) {
    PrintJob* job = qvp::PrintJobOf(hdc);
    if (!job || job->state == PrintJobState::Idle)
        return SP_ERROR;
    qvp::PrintedDocument record;
    record.printer = job->setup.name;
    record.name = job->doc_name;
    record.pages = static_cast<int>(job->pages.size());
    record.copies = job->setup.copies;
    record.aborted = true;
    job->DropPages();
    job->state = PrintJobState::Idle;
    std::lock_guard<std::mutex> lock(qvp::g_print_lock);
    qvp::PrintLog().push_back(std::move(record));
    return 1;
}

// ---- The framework's print dialog and print information ----

CPrintDialog::CPrintDialog(BOOL print_setup_only, DWORD flags, CWnd* parent) : CCommonDialog(parent) {
    // PD_RETURNDC is added whatever the caller passes, since the framework prints through the DC
    // left in m_pd.hDC.
    m_pd.Flags = flags | PD_RETURNDC | (print_setup_only ? PD_PRINTSETUP : 0);
    m_pd.nFromPage = m_pd.nToPage = 1;
    m_pd.nMinPage = 1;
    m_pd.nMaxPage = 0xFFFF;
}

CPrintDialog::~CPrintDialog() = default;

INT_PTR CPrintDialog::DoModal() {
    // The owner is the given parent, else the application's main window, else none.
    m_pd.hwndOwner = m_hWndParent ? m_hWndParent : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr);
    return PrintDlg(&m_pd) ? IDOK : IDCANCEL;
}

HDC CPrintDialog::CreatePrinterDC() {
    // The list is a temporary copy, so the first printer is copied out of it before the statement
    // ends.
    qvp::PrinterSetup setup = qvp::Printers().front();
    setup.copies = m_pd.nCopies;
    m_pd.hDC = qvp::CreatePrinterDC(setup);
    return m_pd.hDC;
}

// Owns its dialog. The range set here replaces the 1 to 1 from the dialog's constructor, and
// 0xFFFF as the last page means that no page count is known.
CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)) {
    SetMinPage(1);
    SetMaxPage(0xFFFF);
    m_pPD->m_pd.nFromPage = 1;
    m_pPD->m_pd.nToPage = 0xFFFF;
}

CPrintInfo::~CPrintInfo() {
    // The DC goes first because its handle is stored in the dialog. Code that attached the handle
    // to a CDC must detach it beforehand, or it would be deleted twice.
    if (m_pPD->m_pd.hDC)
        DeleteDC(m_pPD->m_pd.hDC);
    delete m_pPD;
}

// The dialog's numbers count only when its page range option is set. With pages 1 to 12 and a
// typed range of 3 to 5, this answers 3 with the option and 1 without it.
UINT CPrintInfo::GetFromPage() const {
    return m_pPD->PrintRange() ? m_pPD->m_pd.nFromPage : GetMinPage();
}

UINT CPrintInfo::GetToPage() const {
    return m_pPD->PrintRange() ? m_pPD->m_pd.nToPage : GetMaxPage();
}
