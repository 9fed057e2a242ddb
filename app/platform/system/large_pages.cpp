#include "platform/system/large_pages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>

#include <cstdint>
#endif

namespace velmora {

void adviseLargePages(void* data, qsizetype size) {
#ifdef Q_OS_LINUX
    // Only the whole large pages inside the buffer: the advice covers whole pages of the mapping
    // it falls in, and what lies around the buffer is not ours.
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (begin + std::uintptr_t(size)) & ~(kLargePage - 1);
    if (size > 0 && end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace velmora
