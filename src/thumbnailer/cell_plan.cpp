#include "thumbnailer/cell_plan.h"

#include <cstdlib>

namespace mtn {

std::vector<int> AssignKeyframes(const Plan& plan)
{
    const std::vector<int64_t>& keys = plan.facts.keyframes;
    if (!plan.facts.indexed || keys.empty())
        return {};
    std::vector<int> assigned;
    for (int cell = 0; cell < plan.cells; ++cell) {
        auto low = std::lower_bound(keys.begin(), keys.end(), plan.shareStart(cell));
        const auto high = std::lower_bound(keys.begin(), keys.end(), plan.shareStart(cell + 1));
        // The very first frame is left out when the first share has another keyframe.
        if (cell == 0 && low != high && *low <= plan.facts.start && low + 1 != high)
            ++low;
        if (low == high) {
            assigned.push_back(-1);
            continue;
        }
        const int64_t aim = plan.target(cell);
        auto pick = std::lower_bound(low, high, aim);
        if (pick == high || (pick != low && aim - *(pick - 1) <= *pick - aim))
            --pick;
        assigned.push_back(int(pick - keys.begin()));
    }
    return assigned;
}

} // namespace mtn
