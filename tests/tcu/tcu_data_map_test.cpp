// The data map as the host reads it in place: the mapping record handed over with service 64, the
// instance tables and the constant records behind it, checked by layout and by content.
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>

#include "tcu_data_map.h"
#include "tcu_unit_fixture.h"

namespace {

using namespace tcu;

// The full block path of a state from its name below TCU_Main.
std::string blockPathOf(std::string name) {
    // Three rules build the path: a leading TCU_Main/ is dropped, a leading subsystem name is
    // doubled, and a last part starting with cUnitDelay gets the inner block /Unit Delay2
    // appended. The four-argument-free form rfind(text, 0) == 0 is a plain prefix test.
    const std::string main = "TCU_Main/";
    if (name.rfind(main, 0) == 0) name = name.substr(main.size());
    // A name without a slash makes find return npos, so first is then the whole name. It is copied
    // before the loop changes name, so at most one subsystem matches and the doubling happens
    // once.
    const std::string first = name.substr(0, name.find('/'));
    for (const char* subsystem : {"GearControl", "ClutchControl", "ShiftScheduleControl", "StartingDeviceControl"}) {
        if (first == subsystem) name = first + "/" + name;
    }
    // The prefix is tested on the last path part only, and npos + 1 wraps to 0 when there is no
    // slash. Names already ending in Unit Delay, Unit Delay2 or Unit Delay3 do not match and stay
    // as they are.
    if (name.substr(name.rfind('/') + 1).rfind("cUnitDelay", 0) == 0) name += "/Unit Delay2";
    return "QORVA_DCT_AT/TCU_Main/" + name;
}

// The states below TCU_Main by data-map index, with their type (0 int16, 1 boolean, 2 single).
struct StateName {
    const char* name;
    // Used both as the expected dataTypeIndex and as the index into typeSize, so the codes must
    // keep the order of the map's data type table.
    std::uint16_t type;
};
// The position in this table is the state index, so the order matters as much as the content.
// Within a subsystem the names run in text order, not number order: cUnitDelay1, cUnitDelay10 to
// cUnitDelay15, then cUnitDelay2. Too few entries would leave a null name, which blockPathOf
// cannot turn into a string.
const StateName kStates[kStateCount] = {
    {"TCU_Main/cUnitDelay1", 0}, {"TCU_Main/cUnitDelay2", 1}, {"TCU_Main/cUnitDelay3", 2},
    {"TCU_Main/cUnitDelay4", 0}, {"TCU_Main/cUnitDelay5", 2}, {"TCU_Main/cUnitDelay6", 2},
    {"ShiftScheduleControl/Unit Delay2", 0}, {"ShiftScheduleControl/Unit Delay3", 0},
    {"ClutchControl/cUnitDelay1", 2}, {"ClutchControl/cUnitDelay3", 2},
    {"ShiftScheduleControl/cUnitDelay1", 2}, {"ShiftScheduleControl/cUnitDelay10", 2},
    {"ShiftScheduleControl/cUnitDelay11", 1}, {"ShiftScheduleControl/cUnitDelay12", 2},
    {"ShiftScheduleControl/cUnitDelay13", 0}, {"ShiftScheduleControl/cUnitDelay14", 2},
    {"ShiftScheduleControl/cUnitDelay15", 0}, {"ShiftScheduleControl/cUnitDelay2", 0},
    {"ShiftScheduleControl/cUnitDelay3", 2}, {"ShiftScheduleControl/cUnitDelay4", 1},
    {"ShiftScheduleControl/cUnitDelay5", 1}, {"ShiftScheduleControl/cUnitDelay6", 1},
    {"ShiftScheduleControl/cUnitDelay7", 0}, {"ShiftScheduleControl/cUnitDelay8", 2},
    {"ShiftScheduleControl/cUnitDelay9", 1}, {"ClutchControl/TCU_Gear_Clutch_Control/cUnitDelay2", 0},
    {"ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay1", 2}, {"ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay2", 2},
    {"ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay3", 2}, {"ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay4", 2},
    {"GearControl/TCU_Up_Shift_Torque_Reduction/cUnitDelay2", 1},
    {"ShiftScheduleControl/TCU_Gear_Shift_Type/cUnitDelay2", 0},
    {"ShiftScheduleControl/TCU_Gear_Target/cUnitDelay2", 0},
    {"StartingDeviceControl/TCU_Slip_Control/cUnitDelay1", 2},
    {"StartingDeviceControl/TCU_Slip_Control/cUnitDelay2", 2},
    {"ShiftScheduleControl/TCU_Gear_Target/calc_gear_target/for_Outer_loop/Unit Delay", 0},
};

class TcuDataMapTest : public TcuUnitTest {
protected:
    // Reads through the untyped pointer stored in the host, so the tests see what a host would
    // see. It is valid only once startWith has got through start-up.
    const TcuMappingRecord& mapping() { return *static_cast<const TcuMappingRecord*>(host().mappingRecord); }

    // Loads a unit with the given root values, starts it and checks that the host received the
    // address of the instance's own record, not of a copy. It returns void because the ASSERT
    // macros leave the function with a plain return.
    void startWith(std::uintptr_t rootRanMarker, int rootTaskId) {
        SimHostConfig config = unitHostConfig();
        config.rootRanMarker = rootRanMarker;
        config.rootTaskId = rootTaskId;
        load(config);
        ASSERT_TRUE(tcuStartUp(session));
        ASSERT_EQ(host().mappingRecord, &instance().model.mapping);
    }
};

TEST(TcuDataMapLayout, RecordsAsTheHostReadsThem) {
    // The numbers assume 8-byte pointers with 8-byte alignment. The version in front is therefore
    // padded up to offset 8, while childCount and index share the 8 bytes from 48 to 55.
    EXPECT_EQ(offsetof(TcuMappingRecord, staticMap), 8u);
    EXPECT_EQ(offsetof(TcuMappingRecord, path), 16u);
    EXPECT_EQ(offsetof(TcuMappingRecord, fullPath), 24u);
    EXPECT_EQ(offsetof(TcuMappingRecord, stateAddresses), 32u);
    EXPECT_EQ(offsetof(TcuMappingRecord, childMappingRecords), 40u);
    EXPECT_EQ(offsetof(TcuMappingRecord, childCount), 48u);
    EXPECT_EQ(offsetof(TcuMappingRecord, index), 52u);
    EXPECT_EQ(offsetof(TcuMappingRecord, taskTables), 56u);
    EXPECT_EQ(offsetof(TcuMappingRecord, varDimsAddresses), 64u);
    EXPECT_EQ(offsetof(TcuMappingRecord, reserved), 72u);
    EXPECT_EQ(offsetof(TcuMappingRecord, loggingFunctions), 80u);
    EXPECT_EQ(sizeof(TcuMappingRecord), 88u);
    EXPECT_EQ(sizeof(TcuTaskTables), 24u);

    EXPECT_EQ(offsetof(TcuStateRecord, systemIndex), 4u);
    EXPECT_EQ(offsetof(TcuStateRecord, blockPath), 8u);
    EXPECT_EQ(offsetof(TcuStateRecord, stateName), 16u);
    EXPECT_EQ(offsetof(TcuStateRecord, pathAlias), 24u);
    EXPECT_EQ(offsetof(TcuStateRecord, portIndex), 32u);
    EXPECT_EQ(offsetof(TcuStateRecord, dataTypeIndex), 34u);
    EXPECT_EQ(offsetof(TcuStateRecord, dimensionIndex), 36u);
    EXPECT_EQ(offsetof(TcuStateRecord, fixedPointIndex), 38u);
    EXPECT_EQ(offsetof(TcuStateRecord, flags), 40u);
    EXPECT_EQ(offsetof(TcuStateRecord, hierarchyIndex), 44u);
    EXPECT_EQ(offsetof(TcuStateRecord, elementIndex), 48u);
    // This size is the step between neighbouring entries of the states table. With elementIndex at
    // 48 it includes the tail that keeps the pointers of the next record aligned.
    EXPECT_EQ(sizeof(TcuStateRecord), 56u);

    EXPECT_EQ(offsetof(TcuDataTypeRecord, hostName), 8u);
    EXPECT_EQ(offsetof(TcuDataTypeRecord, elementCount), 16u);
    EXPECT_EQ(offsetof(TcuDataTypeRecord, elementMapIndex), 18u);
    EXPECT_EQ(offsetof(TcuDataTypeRecord, byteSize), 20u);
    EXPECT_EQ(offsetof(TcuDataTypeRecord, hostDataTypeId), 22u);
    EXPECT_EQ(sizeof(TcuDataTypeRecord), 24u);

    EXPECT_EQ(offsetof(TcuDimensionRecord, arrayPosition), 4u);
    EXPECT_EQ(offsetof(TcuDimensionRecord, numDims), 8u);
    EXPECT_EQ(sizeof(TcuDimensionRecord), 16u);

    // Each count is padded to 8 bytes.
    EXPECT_EQ(offsetof(TcuStaticMap, signalCount), 8u);
    EXPECT_EQ(offsetof(TcuStaticMap, rootInputs), 16u);
    EXPECT_EQ(offsetof(TcuStaticMap, modelParameterCount), 72u);
    EXPECT_EQ(offsetof(TcuStaticMap, states), 80u);
    EXPECT_EQ(offsetof(TcuStaticMap, stateCount), 88u);
    EXPECT_EQ(offsetof(TcuStaticMap, dataTypes), 96u);
    EXPECT_EQ(offsetof(TcuStaticMap, sampleTimes), 128u);
    EXPECT_EQ(offsetof(TcuStaticMap, dimensionArray), 136u);
    EXPECT_EQ(offsetof(TcuStaticMap, targetType), 144u);
    // The checksum is stored in the map itself, not behind a pointer: four 32-bit words from 152
    // end at 168, where loggingInfo follows.
    EXPECT_EQ(offsetof(TcuStaticMap, modelChecksum), 152u);
    EXPECT_EQ(offsetof(TcuStaticMap, loggingInfo), 168u);
    EXPECT_EQ(sizeof(TcuStaticMap), 176u);
}

TEST(TcuDataMapLayout, BlockPathRuleOnTheExamples) {
    // All three rules show here: TCU_Main/ is absent and nothing is dropped, the subsystem is
    // doubled, and cUnitDelay10 gains its inner block. The next example drops the prefix and
    // doubles nothing, and the last one gains no suffix.
    EXPECT_EQ(blockPathOf("ShiftScheduleControl/cUnitDelay10"),
              "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay10/Unit Delay2");
    EXPECT_EQ(blockPathOf("TCU_Main/cUnitDelay1"), "QORVA_DCT_AT/TCU_Main/cUnitDelay1/Unit Delay2");
    EXPECT_EQ(blockPathOf("ShiftScheduleControl/TCU_Gear_Target/calc_gear_target/for_Outer_loop/Unit Delay"),
              "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/TCU_Gear_Target/calc_gear_target/"
              "for_Outer_loop/Unit Delay");
}

TEST_F(TcuDataMapTest, InstancePart) {
    // Only the address of this local counts: it is handed over as an integer and must come back as
    // the marker of system 0.
    int rootMarker = 0;
    startWith(reinterpret_cast<std::uintptr_t>(&rootMarker), 5);
    const TcuMappingRecord& m = mapping();
    EXPECT_EQ(m.version, 1);
    EXPECT_EQ(m.path, nullptr);
    EXPECT_EQ(m.fullPath, nullptr);
    EXPECT_EQ(m.childMappingRecords, nullptr);
    EXPECT_EQ(m.childCount, 0u);
    EXPECT_EQ(m.index, 0);
    EXPECT_EQ(m.reserved, nullptr);
    for (int i = 0; i < kStateCount; ++i) {
        EXPECT_EQ(m.varDimsAddresses[i], nullptr);
        EXPECT_EQ(m.loggingFunctions[i], nullptr);
    }

    // Every state address lies in rtdw, holds a state of the recorded type, and no two overlap.
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&instance().rtdw);
    // Indexed by the type code of kStates: int16 takes 2 bytes, boolean 1 and single 4.
    const std::size_t typeSize[3] = {2, 1, 4};
    std::set<const void*> addresses;
    for (int i = 0; i < kStateCount; ++i) {
        const auto* address = static_cast<const std::uint8_t*>(m.stateAddresses[i]);
        // The range starts at shiftSchedule_cUnitDelay10 and ends before outerLoopRanMarker, so it
        // depends on the member order of TcuStates. A state moved in front of the first or behind
        // the second fails here.
        ASSERT_GE(address, begin + offsetof(TcuStates, shiftSchedule_cUnitDelay10)) << i;
        ASSERT_LT(address, begin + offsetof(TcuStates, outerLoopRanMarker)) << i;
        // The offset from the start of rtdw must be a multiple of the type's size: a single may
        // sit at offset 8 but not at 6. A boolean passes at any offset.
        EXPECT_EQ(std::size_t(address - begin) % typeSize[kStates[i].type], 0u) << i;
        addresses.insert(address);
    }
    // The set keeps equal pointers once, so two indices that share an address would make it
    // smaller than the state count.
    EXPECT_EQ(addresses.size(), std::size_t(kStateCount));
    // State 8 is the one array among the states, so its entry is the address of the first element
    // and the member is named without an ampersand.
    EXPECT_EQ(m.stateAddresses[8], static_cast<void*>(instance().rtdw.clutchControl_cUnitDelay1));
    EXPECT_EQ(m.stateAddresses[35], &instance().rtdw.outerLoop_UnitDelay);
    EXPECT_EQ(m.stateAddresses[0], &instance().rtdw.main_cUnitDelay1);
    // Index 11 belongs to cUnitDelay10 because of the text order in kStates. These single checks
    // tie an index to a named member, which the range and distinctness checks above cannot do.
    EXPECT_EQ(m.stateAddresses[11], &instance().rtdw.shiftSchedule_cUnitDelay10);
    EXPECT_EQ(m.stateAddresses[30], &instance().rtdw.upShiftTorqueReduction_cUnitDelay2);

    const TcuTaskTables& tables = *m.taskTables;
    // The table must point at the instance's own array, so the same pointer is required and equal
    // content would not be enough.
    EXPECT_EQ(tables.topTaskIds, instance().model.topTaskIds.data());
    int nonNull = 0;
    for (int s = 0; s < kSystemCount; ++s) nonNull += tables.systemRanMarkers[s] != nullptr;
    // Just the root system and system 79 have a marker. Counting the non-null entries also proves
    // that the others are null.
    EXPECT_EQ(nonNull, 2);
    EXPECT_EQ(tables.systemRanMarkers[0], &rootMarker);
    EXPECT_EQ(tables.systemRanMarkers[79], &instance().rtdw.outerLoopRanMarker);
    EXPECT_EQ(tables.systemTaskIds[0], 5);
    // Systems other than the root take the first top task id, so the host's value 5 must not
    // spread beyond entry 0.
    for (int s = 1; s < kSystemCount; ++s) EXPECT_EQ(tables.systemTaskIds[s], tables.topTaskIds[0]);
}

TEST_F(TcuDataMapTest, RootValuesFromTheHost) {
    const struct {
        int rootTaskId;
        std::int32_t entry0;
    } cases[] = {{-2, 0}, {-1, -1}, {0, 0}, {3, 3}};
    // A root task id of -2 is recorded as 0, while -1, 0 and 3 pass through unchanged. Each case
    // loads and starts again, so the tables are fetched anew after every start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rootTaskId);
        startWith(0, c.rootTaskId);
        const TcuTaskTables& tables = *mapping().taskTables;
        EXPECT_EQ(tables.systemTaskIds[0], c.entry0);
        int nonNull = 0;
        for (int s = 0; s < kSystemCount; ++s) nonNull += tables.systemRanMarkers[s] != nullptr;
        // With a root marker of 0, entry 0 is null and the marker of system 79 is the one left.
        EXPECT_EQ(nonNull, 1);
    }
}

TEST_F(TcuDataMapTest, StaticMap) {
    startWith(0, 0);
    const TcuStaticMap& map = *mapping().staticMap;
    // The signal table has an address although its count is 0, so a reader must go by the count
    // and not by a null pointer.
    EXPECT_NE(map.signals, nullptr);
    EXPECT_EQ(map.signalCount, 0u);
    for (const void* none : {map.rootInputs, map.rootOutputs, map.blockParameters, map.modelParameters})
        EXPECT_EQ(none, nullptr);
    EXPECT_EQ(map.rootInputCount + map.rootOutputCount + map.blockParameterCount + map.modelParameterCount, 0u);
    // The literal keeps this expectation in place if kStateCount changes.
    EXPECT_EQ(map.stateCount, 36u);
    EXPECT_STREQ(map.targetType, "float");

    for (int i = 0; i < kStateCount; ++i) {
        SCOPED_TRACE(i);
        const TcuStateRecord& r = map.states[i];
        EXPECT_EQ(r.addressIndex, std::uint32_t(i));
        EXPECT_EQ(r.systemIndex, -1);
        // The right side is a std::string, so the text is compared. Two character pointers would
        // be compared by address, which is why the names below use EXPECT_STREQ.
        EXPECT_EQ(r.blockPath, blockPathOf(kStates[i].name));
        EXPECT_STREQ(r.stateName, "");
        EXPECT_STREQ(r.pathAlias, "");
        EXPECT_EQ(r.portIndex, 0);
        EXPECT_EQ(r.dataTypeIndex, kStates[i].type);
        // Index 8 is ClutchControl/cUnitDelay1, the only state that uses the vector entry of the
        // dimension table; the rest are scalars.
        EXPECT_EQ(r.dimensionIndex, i == 8 ? 1 : 0);
        EXPECT_EQ(r.fixedPointIndex, 0);
        EXPECT_EQ(r.flags[0] + r.flags[1], 0);
        EXPECT_EQ(r.hierarchyIndex, -1);
        EXPECT_EQ(r.elementIndex, 0u);
    }

    const struct {
        const char* cName;
        const char* hostName;
        std::uint16_t size;
        std::uint8_t id;
    } types[] = {{"short", "int16_T", 2, 4}, {"unsigned char", "boolean_T", 1, 8}, {"float", "real32_T", 4, 1}};
    // The table position t is the value that dataTypeIndex holds in the state records, so
    // reordering the types would change the meaning of every state's type.
    for (int t = 0; t < 3; ++t) {
        const TcuDataTypeRecord& r = map.dataTypes[t];
        EXPECT_STREQ(r.cName, types[t].cName);
        EXPECT_STREQ(r.hostName, types[t].hostName);
        EXPECT_EQ(r.elementCount, 0);
        EXPECT_EQ(r.elementMapIndex, 0);
        EXPECT_EQ(r.byteSize, types[t].size);
        EXPECT_EQ(r.hostDataTypeId, types[t].id);
        EXPECT_EQ(r.flags, 0);
    }

    EXPECT_EQ(map.dimensions[0].orientation, TcuOrientation::Scalar);
    EXPECT_EQ(map.dimensions[0].arrayPosition, 0u);
    EXPECT_EQ(map.dimensions[0].numDims, 2);
    EXPECT_EQ(map.dimensions[1].orientation, TcuOrientation::Vector);
    // arrayPosition is the start of an entry's sizes in dimensionArray, and numDims says how many
    // to read. The scalar reads positions 0 and 1, giving 1 by 1, and the vector reads 2 and 3,
    // giving 8 by 1.
    EXPECT_EQ(map.dimensions[1].arrayPosition, 2u);
    EXPECT_EQ(map.dimensions[1].numDims, 2);
    EXPECT_EQ(std::vector<std::uint32_t>(map.dimensionArray, map.dimensionArray + 4),
              (std::vector<std::uint32_t>{1, 1, 8, 1}));

    EXPECT_EQ(map.fixedPoint->slope, nullptr);
    EXPECT_EQ(map.fixedPoint->bias, nullptr);
    EXPECT_EQ(map.fixedPoint->scalingCode, 2);
    EXPECT_EQ(map.elements->name, nullptr);
    // The exact comparison holds only if the period is stored as the double nearest to 0.01; a
    // value that went through single precision would differ.
    EXPECT_EQ(*map.sampleTimes->period, 0.01);
    EXPECT_EQ(*map.sampleTimes->offset, 0.0);

    const std::uint32_t* simStateChecksum = S().modelRef.simStateChecksum;
    // The map's checksum must not be the simulation state checksum. One differing word out of the
    // four is enough to pass.
    EXPECT_FALSE(std::equal(map.modelChecksum, map.modelChecksum + 4, simStateChecksum));

    const TcuLoggingInfoRecord& logging = *map.loggingInfo;
    EXPECT_EQ(logging.systemCount, 165);
    // Systems 78 and 79 both have 79 as their context, the system with its own ran marker, and all
    // others have the root, 0.
    for (int s = 0; s < kSystemCount; ++s) EXPECT_EQ(logging.contextSystems[s], (s == 78 || s == 79) ? 79 : 0) << s;
    EXPECT_EQ(logging.systemInfo->reserved, nullptr);
    EXPECT_STREQ(logging.systemInfo->name, "");
    EXPECT_EQ(logging.systemInfo->count, 0);
}

}  // namespace
