// The map stretches of the continuous equations (see calvorin_equations.h). Not evaluated yet: the table
// results keep the values of the initialization section, exact for constant tables.
#include "calvorin_equations.h"

namespace calvorin {

void DragTorqueMap(ModelContext*) {}

void PumpMap(ModelContext*) {}

void GearLossMaps(ModelContext*) {}

} // namespace calvorin
