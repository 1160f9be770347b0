#pragma once
// The toolkit's embedded SVG documents (resources/ui), as the build embeds them.

#include <cstddef>

namespace plexo {

/** The combo-box chevrons, 13 x 7, white. */
extern const char chevronDownSvg[];
extern const std::size_t chevronDownSvgSize;
extern const char chevronUpSvg[];
extern const std::size_t chevronUpSvgSize;

/** The product wordmark, 104 x 11, black. */
extern const char wordmarkSvg[];
extern const std::size_t wordmarkSvgSize;

} // namespace plexo
