// Calvorin through its FMI functions on the built library: instantiation, FMU states right after
// instantiation and after enter-initialization decoded byte by byte, and the start values and parameters read
// back with the getters in initialization mode.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_clutch.h"
#include "calvorin_instance.h"
#include "fmu_state_bytes.h"
#include "start_value_table.h"

namespace calvorin_test {
namespace {

constexpr size_t kSlavePartBytes = 64 + 24 * 8;
// Set-up part (the runtime's addition to a state before initialization): mark, experiment and settings 100, then twice a flag and the parameters and inputs (68 reals, 21
// integers, the eight default table texts 190, three vectors of the 8 real inputs, 3 integer inputs).
constexpr size_t kValueSetBytes = 68 * 8 + 21 * 4 + 190 + 3 * (4 + 8 * 8) + 3 * 4;
constexpr size_t kSetupPartBytes = 100 + 2 * (4 + kValueSetBytes);

// Reads the little-endian fields of a serialised FMU state in order.
struct StateReader {
    const std::vector<unsigned char>& bytes;
    size_t at = 0;

    template <typename T>
    T Next() {
        T value{};
        if (at + sizeof(T) <= bytes.size()) memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    template <typename T>
    std::vector<T> Vector(size_t n) {
        std::vector<T> values;
        for (size_t i = 0; i < n; ++i) values.push_back(Next<T>());
        return values;
    }
    std::string Text() {
        std::string text;
        while (at < bytes.size() && bytes[at] != 0) text += static_cast<char>(bytes[at++]);
        ++at;
        return text;
    }
};

TEST(CalvorinFmi, InstantiatesWithItsGuidOnly) {
    Instance ok;
    EXPECT_NE(ok.component, nullptr);
    const char* other = "{5e3c9a1f-7d24-4b8e-a6f0-2c9d81b47e35}";
    Instance refused(other);
    EXPECT_EQ(refused.component, nullptr);
    EXPECT_TRUE(refused.log->Has(std::string("The given GUID ") + other + " is not equal to the GUID of the binary (" +
                                 kGuid + ")!"));
}

TEST(CalvorinFmi, StateAfterInstantiationHoldsTheSlaveAndSetupPartsOnly) {
    Instance instance;
    ASSERT_NE(instance.component, nullptr);
    const std::vector<unsigned char> bytes = instance.StateBytes();
    EXPECT_EQ(PersistedEnd(bytes), kSlavePartBytes);
    EXPECT_EQ(bytes.size(), kSlavePartBytes + kSetupPartBytes + kStateSealBytes);
}

// Taken before any getter: a getter in initialization mode would run the initialization section.
TEST(CalvorinFmi, StateAfterEnterInitializationHoldsTheStartValues) {
    Instance instance;
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    const std::vector<unsigned char> bytes = instance.StateBytes();
    ASSERT_EQ(PersistedEnd(bytes), 9158u);

    StateReader r{bytes, kSlavePartBytes};
    r.Next<double>(); // time
    const std::vector<double> x = r.Vector<double>(22);
    for (size_t k = 0; k < x.size(); ++k)
        EXPECT_EQ(x[k], k == size_t(positions::Index(calvorin::kClutchDissipatedEnergy)) ? 1e10 : 0.0) << "state " << k;
    r.Vector<double>(3);  // block iteration values
    r.Vector<double>(8);  // real inputs
    r.Vector<int32_t>(3); // integer inputs; no string inputs
    const std::vector<double> realParams = r.Vector<double>(68);
    const View<const double, calvorin::RealParam> stored{realParams.data()};
    EXPECT_EQ(stored[calvorin::param::fAdaptor], 1000.0);
    EXPECT_EQ(stored[calvorin::param::ratio1], 4.3);
    EXPECT_EQ(stored[calvorin::param::kDummyAll], 1.0);
    const std::vector<int32_t> intParams = r.Vector<int32_t>(21);
    for (size_t i = 0; i < intParams.size(); ++i) EXPECT_EQ(intParams[i], int32_t(i) + 1);
    const char* strings[] = {"fmu://resources/lossClutchDrag0.txt", "lossClutchDrag",
                             "fmu://resources/lossTorque1.txt",     "lossTorque",
                             "fmu://resources/lossRevolution1.txt", "lossRevolution",
                             "fmu://resources/lossQuorrel1.txt",    "lossQuorrel"};
    for (const char* text : strings) EXPECT_EQ(r.Text(), text);
    EXPECT_EQ(r.Vector<int32_t>(3), (std::vector<int32_t>{3, 0, 0})); // pre values of the discrete integers
    r.at += 144 * 8 + 144 + 144 + 3 * 144 * 4; // saved values, active and evaluated flags, three sign vectors
    const std::vector<int32_t> kinds = r.Vector<int32_t>(144);
    for (size_t i = 0; i < kinds.size(); ++i) {
        int expected = 3;
        switch (i) {
        case positions::Index(calvorin::kForwardStick):
        case positions::Index(calvorin::kForwardHeld):
        case positions::Index(calvorin::kBackwardSlipEnd):
        case positions::Index(calvorin::kForwardSliding): expected = 2; break;
        case positions::Index(calvorin::kBackwardStick):
        case positions::Index(calvorin::kBackwardHeld):
        case positions::Index(calvorin::kForwardSlipEnd):
        case positions::Index(calvorin::kBackwardSliding): expected = -2; break;
        case positions::Index(calvorin::kClutchFreeRelation): expected = -1; break;
        default: break;
        }
        EXPECT_EQ(kinds[i], expected) << "zero function " << i;
    }
    r.at += 3 * 144 * 8 + 144 * 4 + 4; // hysteresis, relation sides, crossing counts, reserved word
    EXPECT_EQ(r.Next<int32_t>(), 0);   // no sample times
    EXPECT_EQ(r.Next<int32_t>(), 3);
    EXPECT_EQ(r.at, PersistedEnd(bytes));
}

TEST(CalvorinFmi, GettersInInitializationModeReadTheStartValues) {
    Instance instance;
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    const double coefficient = instance.Real(Local(var::filterBaseCoefficient));
    uint64_t bits = 0;
    memcpy(&bits, &coefficient, sizeof bits);
    EXPECT_EQ(bits, 0x3FF009BCC5BB87CCu);
    EXPECT_EQ(instance.Real(State(calvorin::kClutchDissipatedEnergy)), 1e10);
    EXPECT_EQ(instance.Integer(IntLocal(ivar::ratioColumn)), 2);
    // The independent table lists the variables by their numbers.
    for (const RealStarts& run : kRealStarts)
        for (int index : run.variables) {
            const fmi2ValueReference vr = vek::EncodeValueReferenceAt(vek::kLocalReal, index);
            EXPECT_EQ(instance.Real(vr), run.value) << "real " << index;
        }
    for (const IntegerStarts& run : kIntegerStarts)
        for (const auto& [first, last] : run.ranges)
            for (int index = first; index <= last; ++index) {
                const fmi2ValueReference vr = vek::EncodeValueReferenceAt(vek::kDiscreteLocal, index);
                EXPECT_EQ(instance.Integer(vr), run.value) << "integer " << index;
            }
    EXPECT_FALSE(instance.log->Has("Error"));
}

TEST(CalvorinFmi, ParametersStartAtTheirDefaults) {
    Instance instance;
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    const struct {
        calvorin::RealParam parameter;
        double value;
    } reals[] = {{param::fAdaptor, 1000.0},
                 {param::nu1, 7.5},
                 {Member(param::nu1, param::kViscosityPoints - 1), 70.0},
                 {param::tauMaxCap1, 350.0},
                 {param::d2, 0.34},
                 {param::table1, -1.0},
                 {Member(param::table1, 1), -3.857},
                 {Member(param::table1, param::kTableElements - 1), 0.54},
                 {param::table2, -1.0},
                 {Member(param::table2, 1), -0.003},
                 {Member(param::table2, param::kTableElements - 1), 0.015},
                 {param::f_cut1, 1.0},
                 {param::ratio1, 4.3},
                 {param::J2, 0.1},
                 {param::d3, 0.063},
                 {param::kDummyAll, 1.0}};
    for (const auto& p : reals)
        EXPECT_EQ(instance.Real(Parameter(p.parameter)), p.value) << "real parameter " << positions::Index(p.parameter);
    for (int32_t i = 0; i < calvorin::kIntParams; ++i)
        EXPECT_EQ(instance.Integer(Parameter(Member(param::nGears1, i))), i + 1);
    EXPECT_EQ(instance.String(Parameter(param::fileName1)), "fmu://resources/lossClutchDrag0.txt");
    EXPECT_EQ(instance.String(Parameter(param::tableName2)), "lossTorque");
    EXPECT_EQ(instance.String(Parameter(param::tableName4)), "lossQuorrel");
}

} // namespace
} // namespace calvorin_test
