// The two settings by which a host in another library turns a list view (the tick list, the
// price-volume table) into its embedded display: one column, no caption strip, no header row. The
// host sets each and runs the view's RecalcLayout after it. Its type information is exported so
// that a cast from the base view finds it across libraries. Owned by the view; UI thread.
#pragma once

class __attribute__((visibility("default"))) CQVEmbeddedList {
public:
    // 0 or less: as many columns of the column width as fit.
    virtual void SetColumnSetting(int columns) = 0;
    virtual int GetColumnSetting() const = 0;
    virtual void SetCompact(bool compact) = 0;
    virtual bool IsCompact() const = 0;

protected:
    ~CQVEmbeddedList() = default;
};
