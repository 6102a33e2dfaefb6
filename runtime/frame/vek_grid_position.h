/* The driver's position on the time grid (next time event, its tick, output grid, hysteresis and terminal
 * state, stop-time countdown), carried in the runtime's addition to FMU states (earlier builds: in the user block
 * of the serialised integrator) so that a restored instance meets its next time event exactly where the saved one
 * would have. */
#ifndef VEK_GRID_POSITION_H
#define VEK_GRID_POSITION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEK_GRID_POSITION_BYTES 108

/* Write, read and size of the position at a cursor, in the form of the integrator's serialisation hooks; data is
 * the SolverInstance. */
int GridPositionWrite(void* instance, unsigned char** cursor);
int GridPositionRead(void* instance, unsigned char** cursor);
int GridPositionSize(void* instance);
/* 1 when the last VEK_GRID_POSITION_BYTES bytes before end hold a valid position. */
int32_t GridPositionBlockValid(const uint8_t* begin, const uint8_t* end);
/* The driver's time in the position that ends at end (checked by GridPositionBlockValid). */
double GridPositionTime(const uint8_t* end);

#ifdef __cplusplus
}
#endif

#endif
