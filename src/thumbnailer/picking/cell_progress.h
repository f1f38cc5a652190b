#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace mtn {

// Counts the cells of one sheet that are settled, holding their frame or given up as empty, and reports
// each new count once and in order, whichever reader thread settles the cell. Readers tell it once per
// cell, never per packet: its lock is taken once per cell at most, and never held while reading.
class CellProgress
{
public:
    // Called under the lock: reports never overlap.
    using Report = std::function<void(int settled, int cells)>;

    // Reports 0 at once: the grid is known.
    CellProgress(int cells, Report report);

    // The cells are picked again on another plan: none is settled. The count reported stays until passed.
    void Restart();
    // The cell holds its frame, or no reader will look for one; only the first call for a cell counts.
    void Settle(int cell);
    // Every cell is settled. Only this reports the full count, so it comes last even where an attempt
    // that was given up had settled every cell.
    void Finish();

private:
    void Show(int settled); // under m_lock

    const int m_cells;
    const Report m_report;
    std::mutex m_lock;
    std::vector<bool> m_settled; // per cell, under m_lock
    int m_count = 0;             // cells settled, under m_lock
    int m_shown = -1;            // the count reported last, under m_lock
};

} // namespace mtn
