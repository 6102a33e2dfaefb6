// The block's simulation state through the test host: save, run on, restore and replay byte for byte;
// the layout of the saved record; and refusal of states that are not laid out that way.
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "tcu_unit_fixture.h"

namespace {

using tcu::TcuStates;

// A drive that accelerates from standstill with the selector in drive, so that a shift schedule
// shifts up on the way: the inputs of step k.
void setDriveInputs(SimHost& host, int k) {
    // The inputs depend on k alone, which lets the same steps be replayed exactly. At step 150 the
    // speed is about 15 m/s, so inputs 1, 2 and 10 are about 90, 120 and 120.
    const float speed = 0.1f * static_cast<float>(k);  // m/s
    *simHostInput<bool>(host, 0) = false;
    *simHostInput<float>(host, 1) = 60.0f + 2.0f * speed;
    *simHostInput<float>(host, 2) = 8.0f * speed;
    // Input 3 is a vector of ten elements, filled with 0, 10 and so on up to 90.
    for (int i = 0; i < 10; ++i) simHostInput<float>(host, 3)[i] = 10.0f * static_cast<float>(i);
    *simHostInput<float>(host, 4) = 80.0f;
    *simHostInput<float>(host, 6) = 40.0f;
    *simHostInput<std::int16_t>(host, 7) = 1;
    *simHostInput<float>(host, 8) = speed;
    *simHostInput<float>(host, 10) = 90.0f + 2.0f * speed;
    *simHostInput<float>(host, 11) = 80.0f;
    *simHostInput<float>(host, 12) = 150.0f;
    *simHostInput<float>(host, 14) = -40.0f;
}

// The saved fields of rtdw lie back to back from the first state to the second loop marker.
constexpr std::size_t kSavedBegin = offsetof(TcuStates, shiftSchedule_cUnitDelay10);
// The size of the last marker is added so that the end lies one byte behind it. The range
// [kSavedBegin, kSavedEnd) then covers 129 bytes, the total that the layout test finds in the
// saved record.
constexpr std::size_t kSavedEnd = offsetof(TcuStates, outerLoopStarted) + sizeof(bool);

// Saves and restores the block through tcuGetSimState and tcuSetSimState and compares the results
// as raw bytes. drive feeds the inputs and steps the unit, outputBytes collects what it puts out,
// and instanceBytes takes a snapshot of what a restore has to bring back. The saved record is a
// nested structure, read with field and bytes through the host's function table.
class TcuSimStateTest : public TcuUnitTest {
protected:
    const SimHostLibrary& lib() { return host().lib; }

    // Reads element 0, as the structures here have just one. A field that was never filled gives
    // null, which the layout test relies on.
    const mxArray* field(const mxArray* array, int f) { return lib().mxGetFieldByNumber(array, 0, f); }

    // The element count is used as the byte count, so the result is complete only for uint8
    // arrays. An array without data gives an empty vector.
    std::vector<std::uint8_t> bytes(const mxArray* array) {
        const auto* data = static_cast<const std::uint8_t*>(lib().mxGetData(array));
        return data ? std::vector<std::uint8_t>(data, data + mxGetNumberOfElements(array)) : std::vector<std::uint8_t>{};
    }

    // Joins the outputs in port order into one byte string, so that two steps can be compared with
    // a single test.
    std::vector<std::uint8_t> outputBytes() {
        std::vector<std::uint8_t> all;
        for (int q = 0; q < S().numOutputPorts; ++q) {
            const auto* data = simHostOutput<std::uint8_t>(host(), q);
            const int size = simHostDataTypeSize(host(), S().outputs[q].dataTypeId);
            // The width counts elements, so it is multiplied by the size of the port's data type:
            // eight singles add 32 bytes.
            all.insert(all.end(), data, data + S().outputs[q].width * size);
        }
        return all;
    }

    // What the block holds that a state restores: rtb and the saved fields.
    std::vector<std::uint8_t> instanceBytes() {
        // rtb comes first, then the saved range of rtdw. Fields of rtdw outside that range, such
        // as the logging handles, are left out on purpose, since a restore does not touch them.
        std::vector<std::uint8_t> all = bytesOf(instance().rtb);
        const auto* states = reinterpret_cast<const std::uint8_t*>(&instance().rtdw);
        all.insert(all.end(), states + kSavedBegin, states + kSavedEnd);
        return all;
    }

    // Runs steps [from, to) with the drive inputs; the outputs of each step, in order.
    std::vector<std::vector<std::uint8_t>> drive(int from, int to) {
        std::vector<std::vector<std::uint8_t>> outputs;
        for (int k = from; k < to; ++k) {
            // The inputs must be in place before the step that reads them. As `to` is excluded,
            // drive(0, 150) followed by drive(150, 300) runs each step once.
            setDriveInputs(host(), k);
            tcuStep(session);
            outputs.push_back(outputBytes());
        }
        return outputs;
    }
};

// Runs to step 150, saves, runs on to step 300, spoils the block, restores and runs the second
// stretch again. Outputs, logged writes and final state must all repeat.
TEST_F(TcuSimStateTest, RestoredRunReplaysByteForByte) {
    ASSERT_TRUE(tcuStartUp(session));
    drive(0, 150);
    // Saved in the middle of a shift, with a search memory and markers that the restore must bring back.
    ASSERT_TRUE(instance().rtb.flag_shift);
    // Guards the test's own premise: target gear and stored gear must differ at the save point. In
    // a settled state a field that the restore forgot might go unnoticed.
    ASSERT_NE(instance().rtb.targetGear, instance().rtdw.shiftSchedule_cUnitDelay13);
    // The session's clock is not part of the saved record, so it is kept here and put back by hand
    // before the replay.
    const double savedTime = session.time;
    MxArrayPtr state = tcuGetSimState(session);
    ASSERT_NE(state, nullptr);
    const std::vector<std::uint8_t> atSave = instanceBytes();

    host().signalWrites.clear();
    const auto first = drive(150, 300);
    const std::vector<std::uint8_t> afterFirst = instanceBytes();
    const std::vector<SimSignalWrite> firstWrites = host().signalWrites;
    EXPECT_NE(afterFirst, atSave);  // the drive shifts up after the save point
    // Whatever the run left in the block, the restore brings back the saved bytes.
    auto* states = reinterpret_cast<std::uint8_t*>(&instance().rtdw);
    // Fills the saved fields and rtb with two foreign patterns, so a byte the restore fails to
    // write cannot happen to hold the right value left over from the run.
    std::memset(states + kSavedBegin, 0x33, kSavedEnd - kSavedBegin);
    std::memset(static_cast<void*>(&instance().rtb), 0x44, sizeof instance().rtb);
    tcuSetSimState(session, state.get());
    EXPECT_EQ(S().errorStatus, nullptr);
    EXPECT_EQ(instanceBytes(), atSave);
    // Without this the replay would run at later times, and the logged times would differ from
    // those of the first run.
    session.time = savedTime;
    host().signalWrites.clear();
    const auto second = drive(150, 300);
    // The logged values and their times repeat too.
    ASSERT_EQ(host().signalWrites.size(), firstWrites.size());
    // The sizes were found equal just before, so the index is valid in both lists.
    for (std::size_t i = 0; i < firstWrites.size(); ++i) {
        EXPECT_EQ(host().signalWrites[i].queue, firstWrites[i].queue);
        EXPECT_EQ(host().signalWrites[i].time, firstWrites[i].time);
        EXPECT_EQ(host().signalWrites[i].value, firstWrites[i].value);
    }
    ASSERT_EQ(first.size(), second.size());
    // Compares step by step, so a failure names the first step that went astray; entry i belongs
    // to step 150 + i.
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "step " << 150 + i;
    EXPECT_EQ(instanceBytes(), afterFirst);
}

// Fixes names, order, types and sizes of the saved record. The restore expects exactly this form,
// as the refusal tests further down show.
TEST_F(TcuSimStateTest, SavedRecordLayout) {
    ASSERT_TRUE(tcuStartUp(session));
    // Distinct bytes in every saved field and in rtb, so that a misplaced byte shows.
    auto* states = reinterpret_cast<std::uint8_t*>(&instance().rtdw);
    // Because 7 is odd, i * 7 + 1 repeats as a byte only after 256 positions. The 129 saved bytes
    // are therefore all different, and any swap or shift shows up.
    for (std::size_t i = kSavedBegin; i < kSavedEnd; ++i) states[i] = static_cast<std::uint8_t>(i * 7 + 1);
    auto* outputs = reinterpret_cast<std::uint8_t*>(&instance().rtb);
    // The factor 3 is odd as well, so the 100 bytes of rtb are also all different.
    for (std::size_t i = 0; i < sizeof(tcu::TcuBlockOutputs); ++i) outputs[i] = static_cast<std::uint8_t>(i * 3 + 2);
    S().tNext = 1.25;
    S().tNextTid = 7;

    MxArrayPtr state = tcuGetSimState(session);
    ASSERT_NE(state, nullptr);
    // The order matters as much as the names, because the tests and helpers here reach the fields
    // by number.
    const char* top[] = {"localX", "mdlrefDW", "disallowedStateData", "tNext", "tNextTid"};
    ASSERT_TRUE(mxIsStruct(state.get()));
    ASSERT_EQ(mxGetNumberOfElements(state.get()), 1u);
    ASSERT_EQ(mxGetNumberOfFields(state.get()), 5);
    for (int f = 0; f < 5; ++f) EXPECT_STREQ(mxGetFieldNameByNumber(state.get(), f), top[f]);
    // localX and disallowedStateData are present as fields but stay empty.
    EXPECT_EQ(field(state.get(), 0), nullptr);
    EXPECT_EQ(field(state.get(), 2), nullptr);
    EXPECT_EQ(lib().mxGetScalar(field(state.get(), 3)), 1.25);
    // The integer task id is stored as a double scalar.
    EXPECT_EQ(lib().mxGetScalar(field(state.get(), 4)), 7.0);

    const mxArray* dwork = field(state.get(), 1);
    const char* dworkNames[] = {"rtb", "rtdw", "NULL->rtzce"};
    ASSERT_EQ(mxGetNumberOfFields(dwork), 3);
    for (int f = 0; f < 3; ++f) EXPECT_STREQ(mxGetFieldNameByNumber(dwork, f), dworkNames[f]);
    // The third field exists in name only and holds no array.
    EXPECT_EQ(field(dwork, 2), nullptr);
    const mxArray* rtb = field(dwork, 0);
    EXPECT_TRUE(mxIsUint8(rtb));
    EXPECT_EQ(rtb->rows, 1u);
    EXPECT_EQ(bytes(rtb), bytesOf(instance().rtb));

    // 11 singles, the 8 actuator commands, 5 singles, 12 int16, 7 booleans and the two loop markers.
    std::vector<std::size_t> sizes(11, 4);
    // Entry 11 is the one vector, 8 singles of 4 bytes. In all there are 11 + 1 + 5 + 12 + 9 = 38
    // fields with 44 + 32 + 20 + 24 + 9 = 129 bytes.
    sizes.push_back(32);
    sizes.insert(sizes.end(), 5, 4);
    sizes.insert(sizes.end(), 12, 2);
    sizes.insert(sizes.end(), 9, 1);
    const mxArray* rtdw = field(dwork, 1);
    ASSERT_EQ(mxGetNumberOfFields(rtdw), 38);
    std::vector<std::uint8_t> concatenated;
    // A set drops duplicates, so 38 entries at the end prove that no two fields share a name.
    std::set<std::string> keys;
    for (int k = 0; k < 38; ++k) {
        const mxArray* value = field(rtdw, k);
        EXPECT_TRUE(mxIsUint8(value));
        EXPECT_EQ(mxGetNumberOfElements(value), sizes[size_t(k)]) << "field " << k;
        const auto b = bytes(value);
        concatenated.insert(concatenated.end(), b.begin(), b.end());
        keys.insert(mxGetFieldNameByNumber(rtdw, k));
    }
    EXPECT_EQ(keys.size(), 38u);
    EXPECT_EQ(concatenated.size(), 129u);
    // Joined in field order, the pieces must equal the memory range, so no field is left out,
    // repeated or out of place.
    EXPECT_EQ(concatenated, std::vector<std::uint8_t>(states + kSavedBegin, states + kSavedEnd));
    // Ties three entries of the size table to real members: the first single, the vector, and
    // entry 28, which is the last of the int16 fields.
    EXPECT_EQ(sizes[0], sizeof instance().rtdw.shiftSchedule_cUnitDelay10);
    EXPECT_EQ(sizes[11], sizeof instance().rtdw.clutchControl_cUnitDelay1);
    EXPECT_EQ(sizes[28], sizeof instance().rtdw.outerLoop_UnitDelay);
}

TEST_F(TcuSimStateTest, GetAfterSetGivesTheSameStateAndTruncatesTheTaskId) {
    ASSERT_TRUE(tcuStartUp(session));
    drive(0, 20);
    // The id is cut towards zero, so 3.9 becomes 3 and -1.5 becomes -1. The last case is the
    // lowest int32 value, which must still be accepted.
    const struct {
        double tid;
        std::int32_t restored;
    } cases[] = {{3.0, 3}, {3.9, 3}, {-1.5, -1}, {-2147483648.0, std::numeric_limits<std::int32_t>::min()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tid);
        MxArrayPtr state = tcuGetSimState(session);
        // Replaces the saved id and time in the record itself, so the values seen after the
        // restore can only have come from there.
        lib().mxSetFieldByNumber(state.get(), 0, 4, lib().mxCreateDoubleScalar(&lib(), c.tid));
        lib().mxSetFieldByNumber(state.get(), 0, 3, lib().mxCreateDoubleScalar(&lib(), 4.5));
        // Moves the block away from the saved state, so that the restore has something to undo.
        drive(20, 25);
        tcuSetSimState(session, state.get());
        EXPECT_EQ(S().errorStatus, nullptr);
        EXPECT_EQ(S().tNext, 4.5);
        EXPECT_EQ(S().tNextTid, c.restored);
        // Saves again straight after the restore. The bytes must match the first record, while the
        // id comes back already cut: 3.9 went in and 3.0 comes out.
        MxArrayPtr again = tcuGetSimState(session);
        const mxArray* dwork = field(state.get(), 1);
        const mxArray* dworkAgain = field(again.get(), 1);
        EXPECT_EQ(bytes(field(dwork, 0)), bytes(field(dworkAgain, 0)));
        for (int k = 0; k < 38; ++k) EXPECT_EQ(bytes(field(field(dwork, 1), k)), bytes(field(field(dworkAgain, 1), k)));
        EXPECT_EQ(lib().mxGetScalar(field(again.get(), 3)), 4.5);
        EXPECT_EQ(lib().mxGetScalar(field(again.get(), 4)), static_cast<double>(c.restored));
    }
}

// Handles belong to the running host, not to the simulation state. A restore must neither bring
// back old ones nor clear those now in place.
TEST_F(TcuSimStateTest, RestoreKeepsTheLoggingHandles) {
    ASSERT_TRUE(tcuStartUp(session));
    // A copy of the whole structure keeps the real handles, so they can be put back at the end.
    const TcuStates before = instance().rtdw;
    ASSERT_NE(before.gearRatioQueue, nullptr);
    MxArrayPtr state = tcuGetSimState(session);
    instance().rtdw.gearRatioQueue = nullptr;
    // The address of the instance serves only as a recognisable value that differs from null and
    // from the real accessor. It is never used as a handle here.
    instance().rtdw.flagShiftAccessor = &instance();
    tcuSetSimState(session, state.get());
    EXPECT_EQ(instance().rtdw.gearRatioQueue, nullptr);
    EXPECT_EQ(instance().rtdw.flagShiftAccessor, &instance());
    // The real handles return before the test ends, because a later clean-up ends whatever stands
    // in these fields.
    instance().rtdw.gearRatioQueue = before.gearRatioQueue;
    instance().rtdw.flagShiftAccessor = before.flagShiftAccessor;
}

// A change that makes a saved state malformed.
struct Malformation {
    const char* name;
    // Gets the whole top-level record and changes it in place, reaching inner fields through
    // nested calls of fieldOf.
    std::function<void(const SimHostLibrary&, mxArray*)> apply;
};

// Unlike the fixture's field, this returns an array that can be changed, as the malformations
// need.
mxArray* fieldOf(const SimHostLibrary& lib, mxArray* array, int f) { return lib.mxGetFieldByNumber(array, 0, f); }

// A null value leaves the field empty, which is how the cases with a missing part are made.
void setField(const SimHostLibrary& lib, mxArray* array, int f, mxArray* value) {
    lib.mxSetFieldByNumber(array, 0, f, value);
}

// The contents are left unset, which is enough where only type and length decide. withoutLastField
// fills them in itself.
mxArray* uint8s(const SimHostLibrary& lib, std::size_t n) {
    return lib.mxCreateUninitNumericMatrix(&lib, 1, n, MxClass::Uint8, MxComplexity::Real);
}

// The same structure with one field fewer.
mxArray* withoutLastField(const SimHostLibrary& lib, const mxArray* array) {
    const int n = mxGetNumberOfFields(array) - 1;
    std::vector<const char*> names;
    for (int f = 0; f < n; ++f) names.push_back(mxGetFieldNameByNumber(array, f));
    // Only the first n names are passed, which is what drops the last field.
    mxArray* copy = lib.mxCreateStructMatrix(&lib, 1, 1, n, names.data());
    for (int f = 0; f < n; ++f) {
        const mxArray* value = lib.mxGetFieldByNumber(array, 0, f);
        // Only byte arrays are copied. When this is applied to mdlrefDW, rtb is carried over but
        // the rtdw field stays empty, since its value is a structure.
        if (!mxIsUint8(value)) continue;
        // A new array is made for each field, because one array must not belong to two structures
        // that each free their contents.
        mxArray* bytes = uint8s(lib, mxGetNumberOfElements(value));
        std::memcpy(lib.mxGetData(bytes), lib.mxGetData(value), mxGetNumberOfElements(value));
        lib.mxSetFieldByNumber(copy, 0, f, bytes);
    }
    // The caller owns the result; the cases hand it on to the record by setting it as a field.
    return copy;
}

// Each case spoils one part of an otherwise valid record. The restore has to check everything
// before it copies anything, since a fault in the very last field must also leave the block as it
// was.
TEST_F(TcuSimStateTest, MalformedStatesAreRefusedAndChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The sizes sit right beside the valid ones: 99 and 101 bytes against 100 for rtb, 3 against 4
    // for a single, 33 against 32 for the vector, 2 against 1 for a marker. An id of 3e9 lies
    // above the int32 limit of 2147483647.
    const Malformation cases[] = {
        {"rtb one byte short", [](auto& l, mxArray* s) { setField(l, fieldOf(l, s, 1), 0, uint8s(l, 99)); }},
        {"rtb one byte long", [](auto& l, mxArray* s) { setField(l, fieldOf(l, s, 1), 0, uint8s(l, 101)); }},
        {"rtb as doubles", [](auto& l, mxArray* s) { setField(l, fieldOf(l, s, 1), 0, l.mxCreateDoubleMatrix(&l, 1, 13)); }},
        {"rtb missing", [](auto& l, mxArray* s) { setField(l, fieldOf(l, s, 1), 0, nullptr); }},
        {"first state short", [](auto& l, mxArray* s) { setField(l, fieldOf(l, fieldOf(l, s, 1), 1), 0, uint8s(l, 3)); }},
        {"vector state long", [](auto& l, mxArray* s) { setField(l, fieldOf(l, fieldOf(l, s, 1), 1), 11, uint8s(l, 33)); }},
        {"last marker long", [](auto& l, mxArray* s) { setField(l, fieldOf(l, fieldOf(l, s, 1), 1), 37, uint8s(l, 2)); }},
        {"last marker as double", [](auto& l, mxArray* s) {
             // One double has the same element count as the one-byte marker, so only the type
             // tells them apart.
             setField(l, fieldOf(l, fieldOf(l, s, 1), 1), 37, l.mxCreateDoubleScalar(&l, 1.0)); }},
        {"37 state fields", [](auto& l, mxArray* s) {
             // The 37 remaining fields keep their right sizes and contents, so the field count is
             // the only thing wrong.
             mxArray* dwork = fieldOf(l, s, 1);
             setField(l, dwork, 1, withoutLastField(l, fieldOf(l, dwork, 1))); }},
        {"rtdw not a structure", [](auto& l, mxArray* s) { setField(l, fieldOf(l, s, 1), 1, uint8s(l, 129)); }},
        {"mdlrefDW with two fields", [](auto& l, mxArray* s) { setField(l, s, 1, withoutLastField(l, fieldOf(l, s, 1))); }},
        {"mdlrefDW missing", [](auto& l, mxArray* s) { setField(l, s, 1, nullptr); }},
        {"tNext as bytes", [](auto& l, mxArray* s) { setField(l, s, 3, uint8s(l, 8)); }},
        {"tNext empty", [](auto& l, mxArray* s) { setField(l, s, 3, l.mxCreateDoubleMatrix(&l, 0, 0)); }},
        {"tNextTid NaN", [nan](auto& l, mxArray* s) { setField(l, s, 4, l.mxCreateDoubleScalar(&l, nan)); }},
        {"tNextTid out of range", [](auto& l, mxArray* s) { setField(l, s, 4, l.mxCreateDoubleScalar(&l, 3e9)); }},
        {"tNextTid two values", [](auto& l, mxArray* s) { setField(l, s, 4, l.mxCreateDoubleMatrix(&l, 1, 2)); }},
    };
    ASSERT_TRUE(tcuStartUp(session));
    drive(0, 40);
    for (const Malformation& c : cases) {
        SCOPED_TRACE(c.name);
        MxArrayPtr state = tcuGetSimState(session);
        // Every saved byte differs from the block's, so that any copy would show.
        mxArray* dwork = fieldOf(lib(), state.get(), 1);
        auto* rtbBytes = static_cast<std::uint8_t*>(lib().mxGetData(fieldOf(lib(), dwork, 0)));
        // XOR with a value other than zero changes every byte, whatever it held. The bound 100 is
        // the size of rtb.
        for (std::size_t i = 0; i < 100; ++i) rtbBytes[i] ^= 0xA5;
        for (int k = 0; k < 38; ++k) {
            mxArray* value = fieldOf(lib(), fieldOf(lib(), dwork, 1), k);
            auto* b = static_cast<std::uint8_t*>(lib().mxGetData(value));
            for (std::size_t i = 0; i < mxGetNumberOfElements(value); ++i) b[i] ^= 0x5A;
        }
        // Comes after the flipping, because some cases remove or shorten the very arrays that the
        // loops above write to.
        c.apply(lib(), state.get());
        const std::vector<std::uint8_t> before = instanceBytes();
        S().tNext = 2.5;
        S().tNextTid = 9;
        // Clears the message of the previous case, which would otherwise pass for a refusal of
        // this one.
        S().errorStatus = nullptr;
        tcuSetSimState(session, state.get());
        ASSERT_NE(S().errorStatus, nullptr);
        // Only the start of the message is fixed; what follows it may differ from case to case.
        EXPECT_EQ(std::string(S().errorStatus).rfind("QORVA_DCT_AT_msf: the simulation state is refused", 0), 0u)
            << S().errorStatus;
        EXPECT_EQ(instanceBytes(), before);
        EXPECT_EQ(S().tNext, 2.5);
        EXPECT_EQ(S().tNextTid, 9);
    }
}

// Covers records that are already wrong at the top level: null, a plain number, one field too
// many, two elements, and a wrong field name.
TEST_F(TcuSimStateTest, StatesThatAreNotStructuresAreRefused) {
    ASSERT_TRUE(tcuStartUp(session));
    MxArrayPtr scalar(lib().mxCreateDoubleScalar(&lib(), 1.0));
    const char* names[] = {"localX", "mdlrefDW", "disallowedStateData", "tNext", "tNextTid", "extra"};
    MxArrayPtr sixFields(lib().mxCreateStructMatrix(&lib(), 1, 1, 6, names));
    // Takes the first five names of the same list, so the names are right and only the element
    // count of two is wrong.
    MxArrayPtr twoElements(lib().mxCreateStructMatrix(&lib(), 1, 2, 5, names));
    // Has the right number of fields, and only the last name differs, so counting fields is not
    // enough to refuse it.
    const char* renamed[] = {"localX", "mdlrefDW", "disallowedStateData", "tNext", "taskId"};
    MxArrayPtr wrongName(lib().mxCreateStructMatrix(&lib(), 1, 1, 5, renamed));
    // The casts give the list one common element type, which a bare nullptr among the pointers
    // would prevent. The arrays remain owned by the variables above.
    for (const mxArray* state : {static_cast<const mxArray*>(nullptr), static_cast<const mxArray*>(scalar.get()),
                                 static_cast<const mxArray*>(sixFields.get()), static_cast<const mxArray*>(twoElements.get()),
                                 static_cast<const mxArray*>(wrongName.get())}) {
        // Reset for each record, so that the message found afterwards comes from this restore.
        S().errorStatus = nullptr;
        const std::vector<std::uint8_t> before = instanceBytes();
        tcuSetSimState(session, state);
        EXPECT_NE(S().errorStatus, nullptr);
        EXPECT_EQ(instanceBytes(), before);
    }
}

}  // namespace
