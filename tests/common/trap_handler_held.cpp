// For test programs that run guarded model code directly, without an instance of a library: the process holds
// the floating-point traps' handler from its start, as an instance holds it while it lives.
#include "posix_fp_traps.h"

namespace {

const bool trapHandlerHeld = qorva::posix::AcquireTrapHandler();

} // namespace
