// Which ticks of the day a tick list asks for and how paging moves through them: the follow mode
// that keeps the newest page in view, and the first shown tick while it is off. No data access;
// any thread.
#pragma once

struct tagTickPaging {
    int tickTotal = 0;   // ticks of the day known at the last load
    int firstIndex = 0;  // the first tick shown while follow mode is off
    bool follow = true;

    void Reset() { *this = tagTickPaging{}; }
    // The ticks to read for a day of `total` ticks with pageSize rows: false when there is nothing
    // to read. Takes the total as known.
    bool Request(int total, int pageSize, int& start, int& count);
    // After rows were loaded in follow mode the list holds `rows`: the first shown tick follows.
    void Loaded(int total, int rows) {
        if (follow)
            firstIndex = total - rows;
    }
    // Each answers whether the list must be reloaded, and with which total.
    bool PageUp(int pageSize, int& reloadTotal);
    bool PageDown(int pageSize, int& reloadTotal);
};
