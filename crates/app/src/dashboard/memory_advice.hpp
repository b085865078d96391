// Hints to the platform about how the projection will use its memory. The only file with
// platform branches is memory_advice.cpp.
#pragma once

#include <cstddef>

namespace dashboard::platform {

// Asks the system to back a large buffer that is about to be written whole with huge pages,
// where it grants them on request (Linux transparent huge pages in "madvise" mode): one page
// fault per 2 MiB instead of one per 4 KiB. Does nothing for buffers under 4 MiB, on other
// systems, or when the system declines; the buffer's contents are not touched.
void prefer_huge_pages(void* data, std::size_t bytes) noexcept;

}  // namespace dashboard::platform
