// Printing: a printer DC's device answers, the order of documents and pages, the print dialog
// answered by the script, and a view printed through the framework's loop into PNG pages with
// its mapping mode honoured; paper too small for one line is reported instead of looping.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/document.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/view.h"
#include "platform/controls/dialog.h"
#include "platform/controls/print.h"
#include "platform/controls/tests/control_host.h"
#include "platform/ui/headless_driver.h"

namespace {

// Exercises printing at three levels: the raw calls on a printer DC, the print dialog answered by
// a script step, and a view printed through the framework's loop. Results are read back from the
// log of printed documents, which outlives a test and so is cleared before use, and from PNG or
// PDF files in an artifacts folder made on demand. A script step has to be queued before the call
// that opens the dialog, because that call returns only when the dialog is answered. The view
// tests build on the dialog fixture and its two printers.
std::string PrintArtifact(const std::string& name) {
    const char* dir = std::getenv("QV_TEST_BUILD_DIR");
    const std::string folder = std::string(dir ? dir : ".") + "/artifacts";
    std::string mk = "mkdir -p '" + folder + "'";
    EXPECT_EQ(std::system(mk.c_str()), 0);
    return folder + "/" + name;
}

// Pixel of a PNG page (paper pixels), or 0xFFFFFFFF when it does not load.
uint32_t PagePixel(const std::string& path, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    uint32_t px = 0xFFFFFFFF;
    // cairo hands back a surface object even when loading fails, so the status decides and the
    // destroy call fits both outcomes. x and y must not be negative; the test covers the upper
    // bounds.
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(s) &&
        y < cairo_image_surface_get_height(s)) {
        const auto* d = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
        // The stride is in bytes and a pixel takes 4. Dropping the top byte keeps white, 0xFFFFFF,
        // distinct from the value for a failed load.
        px = d[y * (cairo_image_surface_get_stride(s) / 4) + x] & 0xFFFFFF;
    }
    cairo_surface_destroy(s);
    return px;
}

TEST(Printing, PrinterDcAnswersItsPaperAndResolution) {
    qvp::PrinterSetup setup;  // A4 at 150 dpi, 25 pixels of margin
    HDC dc = qvp::CreatePrinterDC(setup);
    ASSERT_NE(dc, nullptr);
    // The printable area is the paper less the margin on both sides: 1240 - 2 * 25 = 1190 and 1754
    // - 50 = 1704. The millimetre sizes follow from it and are cut to whole numbers: 1190 * 25.4 /
    // 150 = 201.5 gives 201.
    const struct {
        int index;
        int expected;
    } caps[] = {
        {HORZRES, 1190}, {VERTRES, 1704}, {LOGPIXELSX, 150}, {LOGPIXELSY, 150},
        {PHYSICALWIDTH, 1240}, {PHYSICALHEIGHT, 1754}, {PHYSICALOFFSETX, 25}, {PHYSICALOFFSETY, 25},
        {TECHNOLOGY, DT_RASPRINTER}, {HORZSIZE, 201}, {VERTSIZE, 288},
    };
    for (const auto& c : caps)
        EXPECT_EQ(GetDeviceCaps(dc, c.index), c.expected) << "index " << c.index;
    EXPECT_EQ(qvp::PrinterName(dc), "Printer");
    EXPECT_EQ(qvp::PrinterName(nullptr), "");
    DeleteDC(dc);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 0);  // gone with its job
}

TEST(Printing, DocumentsAndPagesKeepTheirOrder) {
    qvp::ClearPrintedDocuments();
    HDC dc = qvp::CreatePrinterDC(qvp::PrinterSetup{});
    DOCINFO doc;
    doc.lpszDocName = "order";
    // doc holds a pointer into this string, so it has to live through both StartDoc calls.
    const std::string out = PrintArtifact("print_order.png");
    doc.lpszOutput = out.c_str();
    EXPECT_EQ(StartPage(dc), SP_ERROR);  // no document yet
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_GT(StartDoc(dc, &doc), 0);
    EXPECT_EQ(StartDoc(dc, &doc), SP_ERROR);  // one document at a time
    EXPECT_EQ(EndPage(dc), SP_ERROR);         // no page open
    EXPECT_EQ(StartPage(dc), 1);
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_EQ(StartPage(dc), 1);
    EXPECT_EQ(EndDoc(dc), 1);  // closes the open page
    EXPECT_EQ(AbortDoc(dc), SP_ERROR);

    // An aborted document writes nothing.
    doc.lpszDocName = "aborted";
    EXPECT_GT(StartDoc(dc, &doc), 0);
    StartPage(dc);
    EndPage(dc);
    EXPECT_EQ(AbortDoc(dc), 1);

    const std::vector<qvp::PrintedDocument> log = qvp::PrintedDocuments();
    // The aborted document is logged as well, but without files. The first one counts 2 pages,
    // including the one EndDoc closed.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].name, "order");
    EXPECT_EQ(log[0].pages, 2);
    EXPECT_FALSE(log[0].aborted);
    ASSERT_EQ(log[0].files.size(), 2u);
    EXPECT_EQ(log[0].files[1], PrintArtifact("print_order-2.png"));
    EXPECT_NE(PagePixel(log[0].files[1], 0, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(log[1].aborted);
    EXPECT_TRUE(log[1].files.empty());
    DeleteDC(dc);

    // Other DCs are no printers.
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(StartDoc(mem, &doc), SP_ERROR);
    EXPECT_EQ(StartPage(mem), SP_ERROR);
    DeleteDC(mem);
}

LRESULT PrintOwnerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(hwnd, message, wparam, lparam);
}

class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = qvtest::MakeControlHost("PrintDialogOwner", PrintOwnerProc, 200, 100);
        // The margin keeps its default of 25 pixels, so a height of 60 leaves 60 - 50 = 10 to
        // print on. The default setup comes first in the list, and it is the one expected when an
        // answer names no printer.
        qvp::PrinterSetup small;
        small.name = "Receipt";
        small.paper_width = 200, small.paper_height = 60;
        qvp::SetPrinters({qvp::PrinterSetup{}, small});
        qvp::ClearPrintedDocuments();
    }
    void TearDown() override {
        // Leftover steps are dropped before the queue is drained. The printer list is not part of
        // the fixture, so it is reset by hand.
        driver.ClearScript();
        qvp::SetPrinters({});
        DestroyWindow(owner);
        driver.RunUntilIdle();
    }
    HWND owner = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(PrintDialogTest, TheScriptChoosesPrinterCopiesAndPages) {
    struct Case {
        const char* name;
        DWORD flags;
        qvp::CommonDialogAnswer answer;
        BOOL ok;
        DWORD result_flags;  // of PD_PAGENUMS | PD_SELECTION | PD_PRINTTOFILE
        int from, to, copies;
        const char* printer;
    };
    auto answer = [](bool ok, const char* printer, int copies, int from, int to, bool selection, const char* file) {
        qvp::CommonDialogAnswer a;
        a.ok = ok;
        a.printer = printer;
        a.copies = copies;
        a.from_page = from;
        a.to_page = to;
        a.selection = selection;
        a.print_to_file = file;
        return a;
    };
    // The dialog is given pages 1 to 5, so 4 to 40 becomes 4 to 5, and 3 to 2 becomes 3 to 3.
    // Zeros ask for no range. In the last two cases the columns after ok are not compared, as the
    // loop moves on first.
    const Case cases[] = {
        {"all pages, two copies", PD_RETURNDC, answer(true, "", 2, 0, 0, false, ""), TRUE, 0, 0, 0, 2, "Printer"},
        {"a range", PD_RETURNDC, answer(true, "", 1, 2, 3, false, ""), TRUE, PD_PAGENUMS, 2, 3, 1, "Printer"},
        {"a range past the last page is cut to it", PD_RETURNDC, answer(true, "", 1, 4, 40, false, ""), TRUE,
         PD_PAGENUMS, 4, 5, 1, "Printer"},
        {"a range turned round starts and ends at its first page", PD_RETURNDC,
         answer(true, "", 1, 3, 2, false, ""), TRUE, PD_PAGENUMS, 3, 3, 1, "Printer"},
        {"no page numbers asked: the range is ignored", PD_RETURNDC | PD_NOPAGENUMS,
         answer(true, "", 1, 2, 3, false, ""), TRUE, 0, 0, 0, 1, "Printer"},
        {"the selection", PD_RETURNDC, answer(true, "", 1, 0, 0, true, ""), TRUE, PD_SELECTION, 0, 0, 1,
         "Printer"},
        {"another printer, to a file", PD_RETURNDC, answer(true, "Receipt", 1, 0, 0, false, "/tmp/x.pdf"), TRUE,
         PD_PRINTTOFILE, 0, 0, 1, "Receipt"},
        {"an unknown printer", PD_RETURNDC, answer(true, "Nowhere", 1, 0, 0, false, ""), FALSE, 0, 0, 0, 1, ""},
        {"cancelled", PD_RETURNDC, answer(false, "", 3, 0, 0, false, ""), FALSE, 0, 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvp::CommonDialogQuestion asked;
        driver.Script([&] {
            // The question is copied because the dialog is gone by the time the checks below run.
            asked = qvp::ActiveCommonDialog();
            EXPECT_TRUE(qvp::AnswerCommonDialog(c.answer));
        });
        PRINTDLG pd;
        pd.hwndOwner = owner;
        pd.Flags = c.flags;
        pd.nMinPage = 1;
        pd.nMaxPage = 5;
        const BOOL ok = PrintDlg(&pd);
        EXPECT_EQ(asked.kind, qvp::CommonDialogKind::Print);
        EXPECT_EQ(asked.max_page, 5);
        EXPECT_EQ(asked.page_numbers, !(c.flags & PD_NOPAGENUMS));
        EXPECT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_EQ(pd.hDC, nullptr);
            // Both kinds of failure return FALSE and no DC; the extended error tells them apart, 0
            // standing for a cancelled dialog.
            EXPECT_EQ(CommDlgExtendedError(), c.answer.ok ? PDERR_PRINTERNOTFOUND : 0u);
            continue;
        }
        EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION | PD_PRINTTOFILE), c.result_flags);
        if (c.result_flags & PD_PAGENUMS) {
            EXPECT_EQ(pd.nFromPage, c.from);
            EXPECT_EQ(pd.nToPage, c.to);
        }
        EXPECT_EQ(pd.nCopies, c.copies);
        ASSERT_NE(pd.hDC, nullptr);
        EXPECT_EQ(qvp::PrinterName(pd.hDC), c.printer);
        DeleteDC(pd.hDC);
        EXPECT_EQ(driver.PendingSteps(), 0u);
    }
}

// A document of numbered lines printed in tenths of a millimetre: a 20 mm black square in
// each page's top left corner (10 mm in) and a line number every 8 mm below it.
class CLinesView : public CView {
    DECLARE_DYNCREATE(CLinesView)
public:
    int lines = 60;
    int line_mm10 = 80;
    bool open_ended = false;  // pages decided while printing, as views that count lines do
    std::vector<UINT> printed;
    int printed_lines = 0;

protected:
    void OnDraw(CDC*) override {}
    // MM_LOMETRIC counts in tenths of a millimetre with y growing upwards, so places down the page
    // are negative. In an open-ended job the view decides from the lines printed so far whether
    // another page follows; otherwise the base class handles it. info can be null when nothing is
    // being printed.
    void OnPrepareDC(CDC* dc, CPrintInfo* info) override {
        dc->SetMapMode(MM_LOMETRIC);
        if (info && open_ended)
            info->m_bContinuePrinting = printed_lines < lines;
        else
            CView::OnPrepareDC(dc, info);
    }
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override {
        // The height is 50 units, 5 mm in the mapping mode used for the pages. The font lives for
        // one job: OnEndPrinting deletes it.
        font_.CreateFont(-50, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        if (open_ended)
            return;
        // The mapping mode must be set before DPtoLP, or the page would stay in pixels. On A4 the
        // 1704 printable pixels become 2885 units, with a negative height because y grows upwards,
        // hence the abs.
        dc->SetMapMode(MM_LOMETRIC);
        CRect page(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
        dc->DPtoLP(&page);
        const int per_page = (std::abs(page.Height()) - 300) / line_mm10;
        // Rounds up so that a part-filled last page counts: (70 + 31) / 32 = 3. per_page is the
        // divisor, so the paper has to hold at least one line here.
        info->SetMaxPage((lines + per_page - 1) / per_page);
    }
    void OnPrint(CDC* dc, CPrintInfo* info) override {
        printed.push_back(info->m_nCurPage);
        CFont* old = dc->SelectObject(&font_);
        RECT square = {100, -100, 300, -300};
        dc->FillSolidRect(&square, RGB(0, 0, 0));  // leaves the background colour black
        // Opaque text would lay a black box behind each line.
        dc->SetBkMode(TRANSPARENT);
        const int per_page = (std::abs(info->m_rectDraw.Height()) - 300) / line_mm10;
        const int first = static_cast<int>(info->m_nCurPage - 1) * per_page;
        for (int i = first; i < std::min(lines, first + per_page); ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Line %d", i + 1);
            dc->TextOut(400, -300 - (i - first) * line_mm10, text, static_cast<int>(std::strlen(text)));
            ++printed_lines;
        }
        // The font must be out of the DC before OnEndPrinting deletes it.
        dc->SelectObject(old);
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { font_.DeleteObject(); }
    void OnPrintCommand() { OnFilePrint(); }
    CFont font_;
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CLinesView, CView)
BEGIN_MESSAGE_MAP(CLinesView, CView)
ON_COMMAND(ID_FILE_PRINT, OnPrintCommand)
END_MESSAGE_MAP()

class ViewPrintTest : public PrintDialogTest {
protected:
    void SetUp() override {
        PrintDialogTest::SetUp();
        CCreateContext ctx;
        // The frame makes the view itself from this runtime class, so the test picks it up
        // afterwards through GetActiveView. The frame's title is also the document name that the
        // print log is expected to report.
        ctx.m_pNewViewClass = RUNTIME_CLASS(CLinesView);
        ctx.m_pCurrentDoc = &doc;
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "行情报表", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, nullptr,
                                  0, &ctx));
        frame->InitialUpdateFrame(&doc, TRUE);
        view = static_cast<CLinesView*>(frame->GetActiveView());
        ASSERT_NE(view, nullptr);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        frame->DestroyWindow();
        PrintDialogTest::TearDown();
    }
    void AnswerPrint(const char* printer, int from, int to, const std::string& file) {
        // Captured by value because the step runs after this function has returned. printer is
        // copied as a bare pointer, so the text behind it must last until then, as a literal does.
        driver.Script([=] {
            qvp::CommonDialogAnswer a;
            a.printer = printer;
            a.from_page = from;
            a.to_page = to;
            a.print_to_file = file;
            EXPECT_TRUE(qvp::AnswerCommonDialog(a));
        });
    }
    CDocument doc;
    CFrameWnd* frame = nullptr;
    CLinesView* view = nullptr;
};

TEST_F(ViewPrintTest, ThreePagesBecomePngsWithTheMappingHonoured) {
    const std::string out = PrintArtifact("print_lines.png");
    // Pages left by an earlier run must not stand in for ones this run fails to write.
    for (int page = 1; page <= 3; ++page)
        std::remove(PrintArtifact("print_lines-" + std::to_string(page) + ".png").c_str());
    // Lines per A4 page at 8 mm: (2885 - 300) / 80 = 32; 70 lines make three pages.
    view->lines = 70;
    AnswerPrint("", 0, 0, out);
    // SendMessage returns when the whole job is done, dialog included, so the results can be
    // checked at once.
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    EXPECT_EQ(view->printed, (std::vector<UINT>{1, 2, 3}));
    EXPECT_EQ(view->printed_lines, 70);
    const std::vector<qvp::PrintedDocument> log = qvp::PrintedDocuments();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].name, "行情报表");
    EXPECT_EQ(log[0].pages, 3);
    ASSERT_EQ(log[0].files.size(), 3u);
    // 10 mm in from the printable corner at 150 dpi is 59 pixels, plus the 25 pixel margin;
    // the square is 118 pixels wide.
    for (const std::string& page : log[0].files) {
        SCOPED_TRACE(page);
        // Counted from the printable corner the square covers 59 to 176 both ways: 60 and 176 lie
        // just inside, 57 and 180 just outside. The text starts 400 units, about 236 pixels, in
        // and stays clear of these points.
        EXPECT_EQ(PagePixel(page, 25 + 60, 25 + 60), 0x000000u);
        EXPECT_EQ(PagePixel(page, 25 + 176, 25 + 176), 0x000000u);
        EXPECT_EQ(PagePixel(page, 25 + 57, 25 + 60), 0xFFFFFFu);
        EXPECT_EQ(PagePixel(page, 25 + 180, 25 + 180), 0xFFFFFFu);
        EXPECT_EQ(PagePixel(page, 10, 10), 0xFFFFFFu);  // the margin stays blank
    }
}

TEST_F(ViewPrintTest, APageRangePrintsOnlyItsPages) {
    view->lines = 70;
    AnswerPrint("", 2, 3, PrintArtifact("print_range.png"));
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    // The view is given the document's own page numbers, 2 and 3, while the log counts the pages
    // printed.
    EXPECT_EQ(view->printed, (std::vector<UINT>{2, 3}));
    ASSERT_EQ(qvp::PrintedDocuments().size(), 1u);
    EXPECT_EQ(qvp::PrintedDocuments()[0].pages, 2);
}

TEST_F(ViewPrintTest, CancellingTheDialogPrintsNothing) {
    driver.Script([] {
        qvp::CommonDialogAnswer a;
        a.ok = false;
        qvp::AnswerCommonDialog(a);
    });
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    EXPECT_TRUE(view->printed.empty());
    // A cancelled dialog starts no document at all, unlike an aborted job, which leaves an entry
    // in the log.
    EXPECT_TRUE(qvp::PrintedDocuments().empty());
}

TEST_F(ViewPrintTest, PaperTooSmallForOneLineIsReportedNotLooped) {
    // The receipt printer's printable area is 10 pixels high; the view asks for pages while lines
    // remain, and a page without room for a line would never use one up.
    view->open_ended = true;
    // This step answers the print dialog; the one queued below answers the message box that
    // follows it.
    AnswerPrint("Receipt", 0, 0, PrintArtifact("print_small.png"));
    std::string reported;
    driver.Script([&] {
        HWND box = qvp::ActiveModalDialog();
        ASSERT_NE(box, nullptr);
        char text[128] = {};
        // 0xFFFF is the id of the control holding the message box's text, which must be read
        // before the answer closes the box.
        GetWindowText(GetDlgItem(box, 0xFFFF), text, sizeof text);
        reported = text;
        qvp::AnswerDialog(box, IDOK);
    });
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    EXPECT_EQ(reported, "纸张太小，一页放不下一行文字，打印已取消。");
    EXPECT_TRUE(view->printed.empty());
    const std::vector<qvp::PrintedDocument> log = qvp::PrintedDocuments();
    ASSERT_EQ(log.size(), 1u);
    // The document had been started by then, so it is logged, but as aborted and without a page.
    EXPECT_TRUE(log[0].aborted);
    EXPECT_EQ(log[0].pages, 0);
}

}  // namespace

namespace {

TEST(Printing, AFileNamedPdfHoldsEveryPageOfTheDocument) {
    qvp::ClearPrintedDocuments();
    const std::string pdf = PrintArtifact("print_document.pdf");
    std::remove(pdf.c_str());
    qvp::PrinterSetup setup;
    setup.to_file = pdf;  // as the dialog's "to file" leaves it
    HDC dc = qvp::CreatePrinterDC(setup);
    DOCINFO doc;
    doc.lpszDocName = "pdf";
    ASSERT_GT(StartDoc(dc, &doc), 0);
    for (int page = 0; page < 3; ++page) {
        StartPage(dc);
        TextOut(dc, 0, 0, "Page", 4);
        EndPage(dc);
    }
    EXPECT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    FILE* f = std::fopen(pdf.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Takes in at most 1 MiB and then shrinks to what was read, so pages beyond that would not be
    // counted.
    std::string bytes(1 << 20, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    // One page object per printed page.
    size_t pages = 0;
    // The search text is also the start of "/Type /Pages", 12 characters, which names the page
    // tree and not a page, so those hits are left out.
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    EXPECT_EQ(pages, 3u);
    ASSERT_EQ(qvp::PrintedDocuments().size(), 1u);
    // A PDF is one file for the whole job, where PNG output makes one file per page.
    EXPECT_EQ(qvp::PrintedDocuments()[0].files, std::vector<std::string>{pdf});
}

}  // namespace
