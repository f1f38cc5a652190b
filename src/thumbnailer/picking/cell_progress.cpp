/*
 * Counts settled cells under one mutex and passes each rising count to the report callback,
 * keeping the full count back until Finish.
 */
#include "thumbnailer/picking/cell_progress.h"

#include <algorithm>

namespace mtn {

CellProgress::CellProgress(int cells, Report report)
    : m_cells(std::max(1, cells)), m_report(std::move(report)), m_settled(size_t(m_cells))
{
    // Held here too, so that even the first report runs under the lock.
    const std::lock_guard<std::mutex> lock(m_lock);
    Show(0);
}

void CellProgress::Restart()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_settled.assign(size_t(m_cells), false);
    m_count = 0;
}

void CellProgress::Settle(int cell)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (cell < 0 || cell >= m_cells || m_settled[size_t(cell)])
        return;
    m_settled[size_t(cell)] = true;
    // With 4 cells, settling the fourth reports 3, not 4: the min caps the count at cells-1.
    Show(std::min(++m_count, m_cells - 1));
}

void CellProgress::Finish()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    Show(m_cells);
}

// A count at or below one reported already, after a restart, is not told again.
void CellProgress::Show(int settled)
{
    if (settled <= m_shown)
        return;
    m_shown = settled;
    m_report(settled, m_cells);
}

} // namespace mtn
