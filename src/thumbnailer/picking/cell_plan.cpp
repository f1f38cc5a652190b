/*
 * Gives each cell of a plan the timeline keyframe inside its own share that lies nearest the
 * cell's aim, or -1 where the share holds none.
 */
#include "thumbnailer/picking/cell_plan.h"

#include <cstdlib>

namespace mtn {

std::vector<int> AssignKeyframes(const Plan& plan)
{
    const Timeline& tl = plan.timeline();
    if (tl.keys.empty())
        return {};
    std::vector<int> assigned;
    for (int cell = 0; cell < plan.cells; ++cell) {
        int low = tl.KeyAtOrAfter(plan.shareStart(cell));
        const int high = tl.KeyAtOrAfter(plan.shareStart(cell + 1));
        if (low != high && plan.IsVeryFirst(cell, tl.keys[size_t(low)].time))
            ++low;
        if (low == high) {
            assigned.push_back(-1);
            continue;
        }
        const int64_t aim = plan.target(cell);
        int pick = std::max(low, std::min(high - 1, tl.KeyAtOrAfter(aim)));
        // The clamp keeps the pick in [low, high-1], inside the share; a tie between the two
        // neighbours of the aim goes to the earlier one.
        if (pick > low && aim - tl.keys[size_t(pick) - 1].time <= tl.keys[size_t(pick)].time - aim)
            --pick;
        assigned.push_back(pick);
    }
    return assigned;
}

} // namespace mtn
