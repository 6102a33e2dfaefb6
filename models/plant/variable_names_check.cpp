// Holds every name of plant_names.h against the variable table, and every ratio of plant_geometry.h
// against the decimal value the equations were built with: a name that points at another variable or a
// fraction that rounds elsewhere stops the build.
#include <string_view>

#include "plant_geometry.h"
#include "plant_names.h"
#include "plant_variables.h"

namespace plant {
namespace {

constexpr bool isNamed(int valueReference, std::string_view name) {
    return std::string_view(kPlantReals[valueReference].name.text) == name;
}

static_assert(isNamed(var::clutch1Capacity, "clutch1.capacity"));
static_assert(isNamed(var::clutch2Capacity, "clutch2.capacity"));
static_assert(isNamed(var::bearingLoadLag1, "bearingLoadLag[1]"));
static_assert(isNamed(var::sealRingInputLag, "sealRingInputLag"));
static_assert(isNamed(var::bearingLoadLag2, "bearingLoadLag[2]"));
static_assert(isNamed(var::bearingLoadLag3, "bearingLoadLag[3]"));
static_assert(isNamed(var::bearingLoadLag4, "bearingLoadLag[4]"));
static_assert(isNamed(var::bearingLoadLag5, "bearingLoadLag[5]"));
static_assert(isNamed(var::bearingLoadLag6, "bearingLoadLag[6]"));
static_assert(isNamed(var::bearingLoadLag7, "bearingLoadLag[7]"));
static_assert(isNamed(var::bearingLoadLag8, "bearingLoadLag[8]"));
static_assert(isNamed(var::gear_wLoss10LossLag, "gear_wLoss10.lossLag"));
static_assert(isNamed(var::gear_wLoss11LossLag, "gear_wLoss11.lossLag"));
static_assert(isNamed(var::gear_wLoss9LossLag, "gear_wLoss9.lossLag"));
static_assert(isNamed(var::inputShaft1Phi, "inputShaft1.phi"));
static_assert(isNamed(var::inputShaft1W, "inputShaft1.w"));
static_assert(isNamed(var::inputShaft2Phi, "inputShaft2.phi"));
static_assert(isNamed(var::inputShaft2W, "inputShaft2.w"));
static_assert(isNamed(var::engineSidePhi, "engineSide.phi"));
static_assert(isNamed(var::outputSidePhi, "outputSide.phi"));
static_assert(isNamed(var::lossPower1, "lossPower[1]"));
static_assert(isNamed(var::lossPower2, "lossPower[2]"));
static_assert(isNamed(var::outputSideTorque, "outputSideTorque"));
static_assert(isNamed(var::engineSideTorque, "engineSideTorque"));
static_assert(isNamed(var::engineSideSpeedOut1, "engineSideSpeedOut[1]"));
static_assert(isNamed(var::engineSideSpeedOut2, "engineSideSpeedOut[2]"));
static_assert(isNamed(var::outputSideSpeedOut, "outputSideSpeedOut"));
static_assert(isNamed(var::spareOutput1, "spareOutput[1]"));
static_assert(isNamed(var::needleBearingSpeed1, "needleBearingSpeed[1]"));
static_assert(isNamed(var::needleBearingSpeed2, "needleBearingSpeed[2]"));
static_assert(isNamed(var::needleBearingSpeed3, "needleBearingSpeed[3]"));
static_assert(isNamed(var::needleBearingSpeed4, "needleBearingSpeed[4]"));
static_assert(isNamed(var::needleBearingSpeed5, "needleBearingSpeed[5]"));
static_assert(isNamed(var::needleBearingSpeed6, "needleBearingSpeed[6]"));
static_assert(isNamed(var::needleBearingSpeed7, "needleBearingSpeed[7]"));
static_assert(isNamed(var::spareOutput2, "spareOutput[2]"));
static_assert(isNamed(var::needleBearingSpeed8, "needleBearingSpeed[8]"));
static_assert(isNamed(var::preloadInput, "preloadInput"));
static_assert(isNamed(var::gear_Subsystem8SynchronizerInput, "gear_Subsystem8.synchronizerInput"));
static_assert(isNamed(var::gear_Subsystem_Lower1SynchronizerInput, "gear_Subsystem_Lower1.synchronizerInput"));
static_assert(isNamed(var::gear_Subsystem_Lower2SynchronizerInput, "gear_Subsystem_Lower2.synchronizerInput"));
static_assert(isNamed(var::gear_Subsystem3SynchronizerInput, "gear_Subsystem3.synchronizerInput"));
static_assert(isNamed(var::gear_Subsystem_Lower4SynchronizerInput, "gear_Subsystem_Lower4.synchronizerInput"));
static_assert(isNamed(var::gear_Subsystem_Lower5SynchronizerInput, "gear_Subsystem_Lower5.synchronizerInput"));
static_assert(isNamed(var::gear_Subsystem6SynchronizerInput, "gear_Subsystem6.synchronizerInput"));
static_assert(isNamed(var::gear_Subsystem7SynchronizerInput, "gear_Subsystem7.synchronizerInput"));
static_assert(isNamed(var::sealRingInput, "sealRingInput"));
static_assert(isNamed(var::clutch2CapacityCommand, "clutch2.capacityCommand"));
static_assert(isNamed(var::clutch1CapacityCommand, "clutch1.capacityCommand"));

static_assert(isNamed(table_id::clutch1CombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.clutch1.combiTable1Ds1.tableID"));
static_assert(isNamed(table_id::clutch2CombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.clutch2.combiTable1Ds1.tableID"));
static_assert(isNamed(table_id::Stirring3DCL1CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.Stirring3DCL1.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::Stirring3DCL2CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.Stirring3DCL2.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_Angular1CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Angular1.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_Angular1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Angular1.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_Angular1CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Angular1.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_Angular2CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Angular2.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_Angular2CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Angular2.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_Angular2CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Angular2.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_Taper1CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper1.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_Taper1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper1.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_Taper1CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper1.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_Taper2CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper2.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_Taper2CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper2.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_Taper2CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper2.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_Taper3CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper3.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_Taper3CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper3.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_Taper3CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper3.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_Taper4CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper4.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_Taper4CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper4.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_Taper4CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper4.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_Taper5CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper5.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_Taper5CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper5.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_Taper5CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper5.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_Taper6CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper6.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_Taper6CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper6.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_Taper6CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_Taper6.combiTable2D2.tableID"));
static_assert(isNamed(table_id::gear_wLoss10CombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_wLoss10.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_wLoss10CombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_wLoss10.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_wLoss10CombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_wLoss10.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_wLoss11CombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_wLoss11.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_wLoss11CombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_wLoss11.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_wLoss11CombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_wLoss11.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_wLoss9CombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_wLoss9.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_wLoss9CombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_wLoss9.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_wLoss9CombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_wLoss9.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::oilSeal1CombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.oilSeal1.combiTable1Ds1.tableID"));
static_assert(isNamed(table_id::oilSeal1CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.oilSeal1.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::oilSeal2CombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.oilSeal2.combiTable1Ds1.tableID"));
static_assert(isNamed(table_id::oilSeal2CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.oilSeal2.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::oilSeal3CombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.oilSeal3.combiTable1Ds1.tableID"));
static_assert(isNamed(table_id::oilSeal3CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.oilSeal3.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::sealRing1CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.sealRing1.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::sealRing1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.sealRing1.combiTable2D1.tableID"));
static_assert(isNamed(table_id::sealRing2CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.sealRing2.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::sealRing2CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.sealRing2.combiTable2D1.tableID"));
static_assert(isNamed(table_id::stirringDFCombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.stirringDF.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::stirringDFCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.stirringDF.combiTable2D1.tableID"));
static_assert(isNamed(table_id::stirringIP1CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.stirringIP1.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::stirringIP1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.stirringIP1.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle1CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle1.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle1.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle1CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle1.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle6CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle6.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle6CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle6.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle6CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle6.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle7CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle7.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle7CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle7.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle7CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle7.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle8CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle8.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle8CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle8.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle8CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle8.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle9CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle9.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle9CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle9.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_RadialNeedle9CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_RadialNeedle9.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_ThrustNeedle1CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_ThrustNeedle1.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_ThrustNeedle1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_ThrustNeedle1.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_ThrustNeedle1CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_ThrustNeedle1.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_ThrustNeedle2CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_ThrustNeedle2.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_ThrustNeedle2CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_ThrustNeedle2.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_ThrustNeedle2CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_ThrustNeedle2.combiTable2D2.tableID"));
static_assert(isNamed(table_id::bRG_ThrustNeedle3CombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_ThrustNeedle3.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::bRG_ThrustNeedle3CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_ThrustNeedle3.combiTable2D1.tableID"));
static_assert(isNamed(table_id::bRG_ThrustNeedle3CombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.bRG_ThrustNeedle3.combiTable2D2.tableID"));
static_assert(isNamed(table_id::Stirring3DCL1CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.Stirring3DCL1.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::Stirring3DCL2CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.Stirring3DCL2.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::gear_Subsystem3BRG_RadialNeedleCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem3.bRG_RadialNeedle.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem3BRG_RadialNeedleCombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem3.bRG_RadialNeedle.combiTable2D2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem3Gear_wLossCombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem3.gear_wLoss.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_Subsystem3Gear_wLossCombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem3.gear_wLoss.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_Subsystem3Gear_wLossCombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem3.gear_wLoss.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_Subsystem3SynchronizerCombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem3.synchronizer.combiTable1Ds1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem6BRG_RadialNeedleCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem6.bRG_RadialNeedle.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem6BRG_RadialNeedleCombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem6.bRG_RadialNeedle.combiTable2D2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem6Gear_wLossCombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem6.gear_wLoss.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_Subsystem6Gear_wLossCombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem6.gear_wLoss.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_Subsystem6Gear_wLossCombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem6.gear_wLoss.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_Subsystem6SynchronizerCombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem6.synchronizer.combiTable1Ds1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem7BRG_RadialNeedleCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem7.bRG_RadialNeedle.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem7BRG_RadialNeedleCombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem7.bRG_RadialNeedle.combiTable2D2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem7Gear_wLossCombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem7.gear_wLoss.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_Subsystem7Gear_wLossCombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem7.gear_wLoss.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_Subsystem7Gear_wLossCombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem7.gear_wLoss.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_Subsystem7SynchronizerCombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem7.synchronizer.combiTable1Ds1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem8BRG_RadialNeedleCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem8.bRG_RadialNeedle.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem8BRG_RadialNeedleCombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem8.bRG_RadialNeedle.combiTable2D2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem8Gear_wLossCombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem8.gear_wLoss.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_Subsystem8Gear_wLossCombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem8.gear_wLoss.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_Subsystem8Gear_wLossCombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem8.gear_wLoss.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_Subsystem8SynchronizerCombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem8.synchronizer.combiTable1Ds1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower1Stirring2DCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.stirring2D.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower2Stirring2DCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.stirring2D.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower4Stirring2DCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.stirring2D.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower5Stirring2DCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.stirring2D.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem3BRG_RadialNeedleCombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem3.bRG_RadialNeedle.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem6BRG_RadialNeedleCombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem6.bRG_RadialNeedle.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem7BRG_RadialNeedleCombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem7.bRG_RadialNeedle.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem8BRG_RadialNeedleCombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem8.bRG_RadialNeedle.combiTable1Ds2.tableID"));
static_assert(
    isNamed(table_id::gear_Subsystem_Lower1BRG_RadialNeedleCombiTable1Ds2,
            "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.bRG_RadialNeedle.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.bRG_RadialNeedle.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.bRG_RadialNeedle.combiTable2D2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower1Gear_wLossCombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.gear_wLoss.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.gear_wLoss.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.gear_wLoss.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower1Stirring2DCombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.stirring2D.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower1Synchronizer1CombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.synchronizer1.combiTable1Ds1.tableID"));
static_assert(
    isNamed(table_id::gear_Subsystem_Lower2BRG_RadialNeedleCombiTable1Ds2,
            "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.bRG_RadialNeedle.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.bRG_RadialNeedle.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.bRG_RadialNeedle.combiTable2D2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower2Gear_wLossCombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.gear_wLoss.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.gear_wLoss.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.gear_wLoss.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower2Stirring2DCombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.stirring2D.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower2Synchronizer1CombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.synchronizer1.combiTable1Ds1.tableID"));
static_assert(
    isNamed(table_id::gear_Subsystem_Lower4BRG_RadialNeedleCombiTable1Ds2,
            "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.bRG_RadialNeedle.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.bRG_RadialNeedle.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.bRG_RadialNeedle.combiTable2D2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower4Gear_wLossCombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.gear_wLoss.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.gear_wLoss.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.gear_wLoss.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower4Stirring2DCombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.stirring2D.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower4Synchronizer1CombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.synchronizer1.combiTable1Ds1.tableID"));
static_assert(
    isNamed(table_id::gear_Subsystem_Lower5BRG_RadialNeedleCombiTable1Ds2,
            "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.bRG_RadialNeedle.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.bRG_RadialNeedle.combiTable2D1.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.bRG_RadialNeedle.combiTable2D2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower5Gear_wLossCombiTable1D_Ka,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.gear_wLoss.combiTable1D_Ka.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kr,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.gear_wLoss.combiTable1D_Kr.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kt,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.gear_wLoss.combiTable1D_Kt.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower5Stirring2DCombiTable1Ds2,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.stirring2D.combiTable1Ds2.tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower5Synchronizer1CombiTable1Ds1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.synchronizer1.combiTable1Ds1.tableID"));
static_assert(
    isNamed(table_id::gear_Subsystem3SynchronizerCombiTable3D1CombiTable2D1,
            "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem3.synchronizer.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(
    isNamed(table_id::gear_Subsystem6SynchronizerCombiTable3D1CombiTable2D1,
            "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem6.synchronizer.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(
    isNamed(table_id::gear_Subsystem7SynchronizerCombiTable3D1CombiTable2D1,
            "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem7.synchronizer.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(
    isNamed(table_id::gear_Subsystem8SynchronizerCombiTable3D1CombiTable2D1,
            "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem8.synchronizer.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(
    isNamed(table_id::gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1,
            "Main.TransMission.dct_ds.ruv_esk.gear_wLoss10.gearLoss_Calc1.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(
    isNamed(table_id::gear_wLoss11GearLoss_Calc1CombiTable3D1CombiTable2D1,
            "Main.TransMission.dct_ds.ruv_esk.gear_wLoss11.gearLoss_Calc1.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(
    isNamed(table_id::gear_wLoss9GearLoss_Calc1CombiTable3D1CombiTable2D1,
            "Main.TransMission.dct_ds.ruv_esk.gear_wLoss9.gearLoss_Calc1.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(isNamed(
    table_id::gear_Subsystem_Lower1Synchronizer1CombiTable3D1CombiTable2D1,
    "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.synchronizer1.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(isNamed(
    table_id::gear_Subsystem_Lower2Synchronizer1CombiTable3D1CombiTable2D1,
    "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.synchronizer1.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(isNamed(
    table_id::gear_Subsystem_Lower4Synchronizer1CombiTable3D1CombiTable2D1,
    "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.synchronizer1.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(isNamed(
    table_id::gear_Subsystem_Lower5Synchronizer1CombiTable3D1CombiTable2D1,
    "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.synchronizer1.combiTable3D1.combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::gear_Subsystem3Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem3.gear_wLoss.gearLoss_Calc1.combiTable3D1."
                      "combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::gear_Subsystem6Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem6.gear_wLoss.gearLoss_Calc1.combiTable3D1."
                      "combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::gear_Subsystem7Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem7.gear_wLoss.gearLoss_Calc1.combiTable3D1."
                      "combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::gear_Subsystem8Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem8.gear_wLoss.gearLoss_Calc1.combiTable3D1."
                      "combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower1Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower1.gear_wLoss.gearLoss_Calc1.combiTable3D1."
                      "combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower2Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower2.gear_wLoss.gearLoss_Calc1.combiTable3D1."
                      "combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower4Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower4.gear_wLoss.gearLoss_Calc1.combiTable3D1."
                      "combiTable2D1[1].tableID"));
static_assert(isNamed(table_id::gear_Subsystem_Lower5Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1,
                      "Main.TransMission.dct_ds.ruv_esk.gear_Subsystem_Lower5.gear_wLoss.gearLoss_Calc1.combiTable3D1."
                      "combiTable2D1[1].tableID"));

}  // namespace

namespace geometry {
static_assert(kGearRatio[kGear3] == 0.3442622950819672);
static_assert(kGearRatio[kGear6] == 0.8604651162790697);
static_assert(kGearRatio[kGear7] == 1.0681818181818181);
static_assert(kGearRatio[kGear8] == 0.32275132275132273);
static_assert(kGearRatio[kGearLower1] == 0.25925925925925924);
static_assert(kGearRatio[kGearLower2] == 0.4117647058823529);
static_assert(kGearRatio[kGearLower4] == 0.8409090909090909);
static_assert(kGearRatio[kGearLower5] == 1.146341463414634);
static_assert(kGearRatioInverse[kGear3] == 2.9047619047619047);
static_assert(kGearRatioInverse[kGear6] == 1.162162162162162);
static_assert(kGearRatioInverse[kGear7] == 0.9361702127659575);
static_assert(kGearRatioInverse[kGear8] == 3.098360655737705);
static_assert(kGearRatioInverse[kGearLower1] == 3.857142857142857);
static_assert(kGearRatioInverse[kGearLower2] == 2.4285714285714284);
static_assert(kGearRatioInverse[kGearLower4] == 1.1891891891891893);
static_assert(kGearRatioInverse[kGearLower5] == 0.8723404255319149);
static_assert(kUpperShaftRatio == 2.3846153846153846);
static_assert(kLowerShaftRatio == 4.133333333333334);
static_assert(angular_pair::kInducedFactor == 0.6578947368421053);
}  // namespace geometry
}  // namespace plant
