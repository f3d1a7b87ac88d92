#include "raster/memory_ceiling.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "raster/fitz_engine.h"
#include "raster/memory_budget.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DRAVLIN_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DRAVLIN_SANITIZER_BUILD 1
#endif
#endif

namespace dravlin::raster {

namespace {

std::atomic<size_t> g_ceiling{0};
std::atomic<uint64_t> g_refusals{0};

// What a refusal may have asked for beyond its own bytes: the heap grows
// its arenas and maps its large blocks a little past what was asked.
constexpr size_t kRefusalSlack = 4 * kMiB;

#if !defined(DRAVLIN_SANITIZER_BUILD)
// Heap slack beyond the budget: blocks freed in one thread's arena that
// another's cannot use, and the C library's own.
size_t heap_slack_of(size_t budget) { return 16 * kMiB + budget / 8; }

// The stack a thread is given when nothing says otherwise.
size_t default_stack() {
    pthread_attr_t attr;
    size_t stack = 8 * kMiB;
    if (pthread_getattr_default_np(&attr) == 0) {
        size_t size = 0;
        if (pthread_attr_getstacksize(&attr, &size) == 0 && size != 0) stack = size;
        pthread_attr_destroy(&attr);
    }
    return stack;
}
#endif

}  // namespace

size_t process_data() {
    // Read with plain system calls: this runs inside a refused malloc.
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[160];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    // size resident shared text lib data: the sixth field, in pages.
    const char* at = text;
    for (int field = 0; field < 5; ++field) {
        at = std::strchr(at, ' ');
        if (at == nullptr) return 0;
        ++at;
    }
    size_t pages = 0;
    for (; *at >= '0' && *at <= '9'; ++at) pages = pages * 10 + static_cast<size_t>(*at - '0');
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t set_memory_ceiling(size_t budget, int threads) {
#if defined(DRAVLIN_SANITIZER_BUILD)
    (void)budget;
    (void)threads;
    return 0;
#else
    const size_t ceiling = process_data() + budget + static_cast<size_t>(threads > 0 ? threads : 1) * default_stack() +
                           heap_slack_of(budget);
    rlimit limit{};
    if (getrlimit(RLIMIT_DATA, &limit) != 0) return 0;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= ceiling) return 0;
    limit.rlim_cur = ceiling;
    if (setrlimit(RLIMIT_DATA, &limit) != 0) return 0;
    g_ceiling = ceiling;
    return ceiling;
#endif
}

size_t memory_ceiling() { return g_ceiling.load(std::memory_order_relaxed); }

uint64_t ceiling_refusals() { return g_refusals.load(std::memory_order_relaxed); }

std::string refused_memory_text(uint64_t before) {
    return ceiling_refusals() != before ? FitzEngine::over_budget_text() : kNoMemoryLeftText;
}

void note_refused(size_t size) {
    const size_t ceiling = g_ceiling.load(std::memory_order_relaxed);
    if (ceiling == 0) return;
    if (process_data() + size + kRefusalSlack >= ceiling || size >= ceiling) g_refusals.fetch_add(1);
}

}  // namespace dravlin::raster

#if !defined(DRAVLIN_SANITIZER_BUILD)
// The C library's allocation functions, for every library of the process,
// each telling of a refusal. They hand on to the C library's own heap, so
// that its free and malloc_usable_size serve their blocks as ever.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);

namespace {

void* told(void* block, size_t size) {
    if (block == nullptr && size != 0) {
        const int saved = errno;
        dravlin::raster::note_refused(size);
        errno = saved;
    }
    return block;
}

}  // namespace

void* malloc(size_t size) { return told(__libc_malloc(size), size); }

void* calloc(size_t count, size_t size) {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) return __libc_calloc(count, size);
    return told(__libc_calloc(count, size), total);
}

void* realloc(void* block, size_t size) { return told(__libc_realloc(block, size), size); }

void free(void* block) { __libc_free(block); }

void* memalign(size_t alignment, size_t size) { return told(__libc_memalign(alignment, size), size); }

void* aligned_alloc(size_t alignment, size_t size) { return told(__libc_memalign(alignment, size), size); }

int posix_memalign(void** block, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
    const int saved = errno;
    void* made = told(__libc_memalign(alignment, size), size);
    errno = saved;
    if (made == nullptr && size != 0) return ENOMEM;
    *block = made;
    return 0;
}

void* valloc(size_t size) { return told(__libc_valloc(size), size); }

void* pvalloc(size_t size) { return told(__libc_pvalloc(size), size); }
}
#endif
