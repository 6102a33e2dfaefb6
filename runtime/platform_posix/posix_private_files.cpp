#include "posix_private_files.h"

#include <pthread.h>

namespace qorva::posix {
namespace {

constexpr size_t kModeCapacity = 16; // fopen's modes are a few characters

} // namespace

CancellationHeldOff::CancellationHeldOff() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }

CancellationHeldOff::~CancellationHeldOff() { pthread_setcancelstate(previous_, nullptr); }

void FileCloser::operator()(std::FILE* file) const { std::fclose(file); }

PrivateFile OpenPrivateFile(const char* path, const char* mode) {
    char closeOnExec[kModeCapacity];
    std::snprintf(closeOnExec, sizeof closeOnExec, "%se", mode); // "e": O_CLOEXEC
    PrivateFile file;
    {
        CancellationHeldOff heldOff;
        file.reset(std::fopen(path, closeOnExec));
    }
    pthread_testcancel(); // an unwind from here closes the file with its owner
    return file;
}

bool ClosePrivateFile(PrivateFile file) {
    if (!file) return false;
    int closed = 0;
    {
        CancellationHeldOff heldOff;
        closed = std::fclose(file.release());
    }
    pthread_testcancel();
    return closed == 0;
}

} // namespace qorva::posix
