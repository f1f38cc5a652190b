/*
 * Gives each cell the keyframe inside its own share that lies nearest the cell's aim, found by
 * binary searches over the sorted keyframe times.
 */
#include "thumbnailer/cell_plan.h"

#include <cstdlib>

namespace mtn {

std::vector<int> AssignKeyframes(const Plan& plan)
{
    const std::vector<int64_t>& keys = plan.keys();
    if (keys.empty())
        return {};
    std::vector<int> assigned;
    for (int cell = 0; cell < plan.cells; ++cell) {
        auto low = std::lower_bound(keys.begin(), keys.end(), plan.shareStart(cell));
        const auto high = std::lower_bound(keys.begin(), keys.end(), plan.shareStart(cell + 1));
        // The first cell passes over a keyframe at or before the timeline's start; when it is the
        // share's only one, the cell gets -1.
        if (cell == 0 && low != high && *low <= plan.timeline().start)
            ++low;
        if (low == high) {
            assigned.push_back(-1);
            continue;
        }
        const int64_t aim = plan.target(cell);
        auto pick = std::lower_bound(low, high, aim);
        // A tie goes to the earlier keyframe: with keyframes at 10 and 20 and an aim of 15, 10 is
        // picked.
        if (pick == high || (pick != low && aim - *(pick - 1) <= *pick - aim))
            --pick;
        assigned.push_back(int(pick - keys.begin()));
    }
    return assigned;
}

} // namespace mtn
