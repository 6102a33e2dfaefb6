// Unit factors that models of both runtimes use.
#ifndef QORVA_UNIT_FACTORS_H
#define QORVA_UNIT_FACTORS_H

namespace units {

// Revolutions per minute per rad/s, 30/π, in two roundings one unit in the last place apart. Each model
// keeps the one it was built with, so that its results stay as they were.
//
// 30 divided by π's double, as the drivetrain (Calvorin) uses it: 9.549296585513721, above 30/π.
inline constexpr double kRpmPerRadPerSecondByDoublePi = 30.0 / 3.141592653589793;
// The double nearest to 30/π itself, as the models of the compact runtime (the plant Ruvesk and the oil pump
// Quorrel) use it: 9.54929658551372, below 30/π.
inline constexpr double kRpmPerRadPerSecondNearest = 9.54929658551372;

static_assert(kRpmPerRadPerSecondByDoublePi == 9.549296585513721);
static_assert(kRpmPerRadPerSecondByDoublePi - kRpmPerRadPerSecondNearest == 0x1p-49,
              "the two roundings lie one unit in the last place apart");

}  // namespace units

#endif
