/*
 * Writes 1 into a private page that a fork leaves zeroed in the child, so that reading the byte
 * tells the two processes apart. Where mapping or madvise fails, page stays null and the process
 * ID is compared instead. Making and releasing a mark both preserve the caller's errno.
 */
#include "process_mark.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qorva::files {
namespace {

constexpr size_t kPage = 4096; // the least the kernel maps; a larger page is mapped whole
constexpr unsigned char kMarked = 1;

} // namespace

ProcessMark MarkThisProcess() {
    const int callersError = errno;
    ProcessMark mark{nullptr, getpid()};
    void* page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED && madvise(page, kPage, MADV_WIPEONFORK) == 0) {
        mark.page = static_cast<volatile unsigned char*>(page);
        *mark.page = kMarked;
    } else if (page != MAP_FAILED) {
        munmap(page, kPage);
    }
    errno = callersError;
    return mark;
}

bool MadeByThisProcess(const ProcessMark& mark) {
    if (mark.page) return *mark.page == kMarked;
    return mark.process != 0 && mark.process == getpid();
}

void ReleaseProcessMark(ProcessMark& mark) {
    if (mark.page) {
        const int callersError = errno;
        munmap(const_cast<unsigned char*>(mark.page), kPage);
        errno = callersError;
    }
    // Clearing the record makes a second release do nothing and MadeByThisProcess answer false.
    mark = {};
}

} // namespace qorva::files
