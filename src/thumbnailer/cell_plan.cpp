#include "thumbnailer/cell_plan.h"

#include <cstdlib>

namespace mtn {

std::vector<int> AssignKeyframes(const Plan& plan)
{
    const std::vector<int64_t>& keys = plan.facts.keyframes;
    const int count = int(keys.size());
    const int cells = plan.cells;
    if (!plan.facts.indexed || count < cells)
        return {};
    // The very first frame is left out when there is a keyframe to spare.
    int previous = count > cells && keys.front() <= plan.facts.start ? 0 : -1;
    std::vector<int> assigned;
    for (int cell = 0; cell < cells; ++cell) {
        const int low = previous + 1;
        const int high = count - (cells - cell);
        const int64_t aim = plan.target(cell);
        const int after = int(std::lower_bound(keys.begin(), keys.end(), aim) - keys.begin());
        int pick = std::clamp(after, low, high);
        if (pick > low && std::abs(aim - keys[size_t(pick) - 1]) <= std::abs(keys[size_t(pick)] - aim))
            --pick;
        assigned.push_back(pick);
        previous = pick;
    }
    return assigned;
}

} // namespace mtn
