// Storage for a process-wide object that is never destroyed. The process's exit runs the destructors of a
// library's static objects while other threads of the master may still be inside calls that use them; an object
// in this storage stays, and its owner empties it as its users go, so that closing the library leaves nothing.
#pragma once

#include <new>

namespace modelica_tables {

template <typename T>
class NeverDestroyed {
public:
    NeverDestroyed() { new (bytes_) T(); }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(bytes_)); }

private:
    alignas(T) unsigned char bytes_[sizeof(T)];
};

} // namespace modelica_tables
