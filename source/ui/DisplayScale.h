#pragma once

#include <array>

namespace vestrel::ui
{
// The scales the editor's fixed 1100 x 680 canvas can be shown at, smallest first:
// 825 x 510 for small screens up to 1650 x 1020 for large or dense ones. The settings
// panel offers one button per step, in this order.
inline constexpr std::array<float, 4> displayScaleSteps { 0.75f, 1.0f, 1.25f, 1.5f };
} // namespace vestrel::ui
