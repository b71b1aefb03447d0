#pragma once

#include <cstddef>

namespace orvanta {

// Asks the system to back the whole 2 MiB pages inside [data, data + size) with huge pages, before
// they are first touched: a buffer of many megabytes then costs a few page faults instead of one per
// 4 KiB. Only a hint: nothing changes when the system declines, and small buffers are left alone.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace orvanta
