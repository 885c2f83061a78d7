// The lives of drawing objects as the counts see them: each kind counted from creation to
// deletion, a bitmap whose delete is refused while selected staying reachable through its handle
// (or, when its owner goes, freed as soon as its DC lets it go), the first refused delete and the
// first select of a dead handle logged, and the memory DC helper surviving the idle time that
// frees the temporary wrappers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/gdi_internal.h"
#include "platform/gfx/tests/draw_canvas.h"
#include "platform/sys/fault_log.h"

namespace {

HBITMAP SmallBitmap() {
    return CreateBitmap(4, 4, 1, 32, nullptr);
}

TEST(DrawObjects, EachKindIsCountedFromCreationToDeletion) {
    struct Case {
        const char* kind;
        std::function<HGDIOBJ()> make;
        long qvp::GdiObjectCounts::*count;
    };
    const Case cases[] = {
        {"pen", [] { return HGDIOBJ(CreatePen(PS_SOLID, 1, 0)); }, &qvp::GdiObjectCounts::pens},
        {"brush", [] { return HGDIOBJ(CreateSolidBrush(0)); }, &qvp::GdiObjectCounts::brushes},
        {"font", [] { return HGDIOBJ(CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "SimSun")); },
         &qvp::GdiObjectCounts::fonts},
        {"bitmap", [] { return HGDIOBJ(SmallBitmap()); }, &qvp::GdiObjectCounts::bitmaps},
        {"region", [] { return HGDIOBJ(CreateRectRgn(0, 0, 4, 4)); }, &qvp::GdiObjectCounts::regions},
    };
    for (const Case& c : cases) {
        const qvp::GdiObjectCounts before = qvp::CountGdiObjects();
        HGDIOBJ made = c.make();
        ASSERT_NE(made, nullptr) << c.kind;
        qvp::GdiObjectCounts expected = before;
        ++(expected.*c.count);
        EXPECT_EQ(qvp::DescribeGdiObjects(qvp::CountGdiObjects()), qvp::DescribeGdiObjects(expected)) << c.kind;
        EXPECT_TRUE(DeleteObject(made)) << c.kind;
        EXPECT_EQ(qvp::DescribeGdiObjects(qvp::CountGdiObjects()), qvp::DescribeGdiObjects(before)) << c.kind;
    }
    const qvp::GdiObjectCounts before = qvp::CountGdiObjects();
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(qvp::CountGdiObjects().dcs, before.dcs + 1);
    EXPECT_TRUE(GetStockObject(BLACK_PEN) && GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(qvp::CountGdiObjects().pens, before.pens) << "stock objects are not counted";
    DeleteDC(mem);
    EXPECT_EQ(qvp::DescribeGdiObjects(qvp::CountGdiObjects()), qvp::DescribeGdiObjects(before));
}

TEST(DrawObjects, ARefusedDeleteKeepsTheBitmapInItsOwnerForADeleteOnceUnselected) {
    const qvp::GdiObjectCounts before = qvp::CountGdiObjects();
    HDC mem = CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.Attach(SmallBitmap()));
    HGDIOBJ stock = SelectObject(mem, bitmap.m_hObject);
    EXPECT_FALSE(bitmap.DeleteObject()) << "a selected bitmap cannot go";
    EXPECT_NE(bitmap.m_hObject, nullptr) << "its owner keeps the handle";
    EXPECT_EQ(GetObjectType(bitmap.m_hObject), OBJ_BITMAP);
    SelectObject(mem, stock);
    EXPECT_TRUE(bitmap.DeleteObject());
    EXPECT_EQ(bitmap.m_hObject, nullptr);
    DeleteDC(mem);
    EXPECT_EQ(qvp::DescribeGdiObjects(qvp::CountGdiObjects()), qvp::DescribeGdiObjects(before));
}

// What a view's memory surface did when it went with its bitmap still selected: the owner goes,
// the bitmap stays reachable until its DC lets it go, whichever way, and then it is freed.
TEST(DrawObjects, ABitmapWhoseOwnerWentWhileSelectedIsFreedWhenItsDCLetsItGo) {
    struct Case {
        const char* how;
        std::function<void(HDC mem, HGDIOBJ stock)> letGo;
        bool dcRemains;
    };
    const Case cases[] = {
        {"another bitmap selected", [](HDC mem, HGDIOBJ stock) { SelectObject(mem, stock); }, true},
        {"the DC deleted", [](HDC mem, HGDIOBJ) { DeleteDC(mem); }, false},
        {"the state before it restored", [](HDC mem, HGDIOBJ) { RestoreDC(mem, 1); }, true},
    };
    for (const Case& c : cases) {
        const qvp::GdiObjectCounts before = qvp::CountGdiObjects();
        const qvp::GdiFaultCounts faults = qvp::CountGdiFaults();
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ stock = GetCurrentObject(mem, OBJ_BITMAP);
        SaveDC(mem);
        HGDIOBJ handle = nullptr;
        {
            CBitmap owner;
            owner.Attach(SmallBitmap());
            handle = owner.m_hObject;
            SelectObject(mem, handle);
        }
        EXPECT_EQ(GetObjectType(handle), OBJ_BITMAP) << c.how << ": still selected, still reachable";
        EXPECT_EQ(GetCurrentObject(mem, OBJ_BITMAP), handle) << c.how;
        EXPECT_EQ(qvp::CountGdiObjects().bitmaps, before.bitmaps + 1) << c.how;
        EXPECT_EQ(qvp::CountGdiFaults().refused_deletes, faults.refused_deletes + 1) << c.how;
        c.letGo(mem, stock);
        EXPECT_EQ(GetObjectType(handle), 0u) << c.how << ": freed once its DC let it go";
        if (c.dcRemains)
            DeleteDC(mem);
        EXPECT_EQ(qvp::DescribeGdiObjects(qvp::CountGdiObjects()), qvp::DescribeGdiObjects(before)) << c.how;
    }
}

std::vector<std::string> g_fault_lines;

TEST(DrawObjects, TheFirstRefusedDeleteAndTheFirstDeadSelectAreLoggedAndAllCounted) {
    g_fault_lines.clear();
    qvp::SetFaultSink([](const char* line) { g_fault_lines.emplace_back(line); });
    qvp::gdi::ResetFaultNoticesForTests();
    const qvp::GdiFaultCounts before = qvp::CountGdiFaults();
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = SmallBitmap();
    HGDIOBJ stock = SelectObject(mem, bitmap);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    DeleteObject(pen);
    EXPECT_EQ(SelectObject(mem, pen), nullptr);
    EXPECT_EQ(SelectObject(mem, pen), nullptr);
    EXPECT_EQ(SelectObject(mem, nullptr), nullptr) << "selecting nothing is no fault";
    const qvp::GdiFaultCounts after = qvp::CountGdiFaults();
    EXPECT_EQ(after.refused_deletes - before.refused_deletes, 2);
    EXPECT_EQ(after.dead_selects - before.dead_selects, 2);
    ASSERT_EQ(g_fault_lines.size(), 2u) << "one line for each kind of fault";
    EXPECT_NE(g_fault_lines[0].find("deleted while selected"), std::string::npos) << g_fault_lines[0];
    EXPECT_NE(g_fault_lines[1].find("selected after it was freed"), std::string::npos) << g_fault_lines[1];
    qvp::SetFaultSink(nullptr);
    SelectObject(mem, stock);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

// The double-buffering helper lives for a paint; a paint that runs a modal loop or waits may see
// the idle time free every temporary wrapper meanwhile.
TEST(DrawObjects, AMemoryDCOutlivesTheIdleTimeThatFreesTheTemporaryWrappers) {
    Canvas cv(20, 20);
    CDC target;
    target.Attach(cv.dc);
    const qvp::GdiObjectCounts before = qvp::CountGdiObjects();
    const qvp::GdiFaultCounts faults = qvp::CountGdiFaults();
    {
        CRect area(2, 2, 12, 12);
        CMemDC buffer(&target, &area);
        buffer->FillSolidRect(&area, RGB(0, 0, 255));
        qvp::DeleteTempGdiWrappers();
    }
    EXPECT_EQ(cv.At(5, 5), RGB(0, 0, 255)) << "copied back";
    EXPECT_EQ(qvp::DescribeGdiObjects(qvp::CountGdiObjects()), qvp::DescribeGdiObjects(before))
        << "its bitmap and DC went with it";
    EXPECT_EQ(qvp::CountGdiFaults().refused_deletes, faults.refused_deletes);
    EXPECT_EQ(qvp::CountGdiFaults().dead_selects, faults.dead_selects);
    target.Detach();
}

}  // namespace
