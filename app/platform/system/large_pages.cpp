#include "platform/system/large_pages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#endif
#ifdef __GLIBC__
#include <malloc.h>

#include <cstdlib>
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

void preferLargeHeapPages(qsizetype reserve) {
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    if (reserve <= 0 || reserve > INT_MAX) {
        return;
    }
    // Larger blocks would each get a mapping of their own (the heap's own limit for them).
    constexpr int kLargestHeapBlock = 32 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    ::mallopt(M_TOP_PAD, static_cast<int>(reserve));
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
    // One allocation grows the heap by the reserve; what it grew by is what the advice covers.
    char* const before = static_cast<char*>(::sbrk(0));
    void* volatile block = std::malloc(4 << 20); // volatile: the pair is not optimised away
    std::free(block);
    char* const after = static_cast<char*>(::sbrk(0));
    if (before != reinterpret_cast<char*>(-1) && after > before) {
        adviseLargePages(before, after - before);
    }
#else
    Q_UNUSED(reserve);
#endif
}

} // namespace velmora
