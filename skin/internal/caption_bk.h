// The caption strip's background painters, one per themed window: the gradient built for the
// strip's height (theme 0 and unknown themes) or a bitmap tiled across it (themes 1 to 3).
#pragma once

#include <memory>

#include "platform/gfx/types.h"

class CDC;

class CCaptionBkBase {
public:
    virtual int LoadBk() = 0;
    virtual void DrawBk(CDC* dc, BOOL active) { DrawBkRect(dc, m_rect, active); }
    virtual void DrawBkRect(CDC* dc, const RECT& rect, BOOL active) = 0;
    virtual ~CCaptionBkBase() = default;

    RECT m_rect{0, 0, 0, 0};
};

class CCaptionBk : public CCaptionBkBase {
public:
    int LoadBk() override { return 1; }
    void DrawBkRect(CDC* dc, const RECT& rect, BOOL active) override;
    ~CCaptionBk() override;
    // Builds both gradients for a strip `height` high unless the active one already is.
    virtual int PrepareGradient(CDC* dc, int height);

    HBITMAP ActiveGradient() const { return m_active; }
    HBITMAP InactiveGradient() const { return m_inactive; }
    int BuildCount() const { return m_builds; }

private:
    void DeleteGradients();

    HBITMAP m_active = nullptr;
    HBITMAP m_inactive = nullptr;
    int m_builds = 0;  // times the gradients were built (tests watch the cache)
};

class CCaptionBk_Zorl : public CCaptionBkBase {
public:
    int LoadBk() override;
    void DrawBkRect(CDC* dc, const RECT& rect, BOOL active) override;
    ~CCaptionBk_Zorl() override;

protected:
    int LoadBkResource(UINT id);

    HBITMAP m_bitmap = nullptr;
};

class CCaptionBk_Gold : public CCaptionBk_Zorl {
public:
    int LoadBk() override;
};

// One gradient column (1 pixel wide, `height` high) darkening quadratically from the row
// height x centre; null when the depth or centre lies outside its range.
HBITMAP CaptionGradientColumn(HDC dc, int height, COLORREF base, double depth, double centre);
// The painter and caption height for a theme.
std::unique_ptr<CCaptionBkBase> MakeCaptionBk(int theme, int* caption_height);
