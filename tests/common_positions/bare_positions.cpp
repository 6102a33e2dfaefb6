// Bare numbers where a position belongs, in groups (GROUP selects one): the compiler must refuse every line
// marked "refused", each with an error of its own (CMakeLists.txt asks for each mark in turn). Without a group
// the file compiles, so that every refusal comes from its line.
#include "positions_in_use.h"

namespace common_positions {

#if GROUP == 1
// Each vector of Calvorin's model context through its view.
void Refused(ModelContext* sd) {
    Use(calvorin::States(sd)[3]);             // refused: calvorin_states
    Use(calvorin::Derivatives(sd)[9]);        // refused: calvorin_derivatives
    Use(calvorin::Reals(sd)[115]);            // refused: calvorin_reals
    Use(calvorin::Integers(sd)[31]);          // refused: calvorin_integers
    Use(calvorin::DiscreteInts(sd)[0]);       // refused: calvorin_discrete_integers
    Use(calvorin::PreValues(sd)[2]);          // refused: calvorin_pre_values
    Use(calvorin::Strings(sd)[13]);           // refused: calvorin_strings
    Use(calvorin::BlockValues(sd)[1]);        // refused: calvorin_block_values
    Use(calvorin::RelationValues(sd)[126]);   // refused: calvorin_relation_values
    Use(calvorin::RelationsActive(sd)[129]);  // refused: calvorin_relations_active
    Use(calvorin::RelationsEvaluated(sd)[0]); // refused: calvorin_relations_evaluated
    Use(calvorin::RelationSigns(sd)[137]);    // refused: calvorin_relation_signs
    Use(calvorin::Arrays(sd)[106]);           // refused: calvorin_arrays
    Use(calvorin::TableObjects(sd)[20]);      // refused: calvorin_table_objects
    Use(calvorin::RealInputs(sd)[2]);         // refused: calvorin_real_inputs
    Use(calvorin::IntInputs(sd)[1]);          // refused: calvorin_integer_inputs
    Use(calvorin::Outputs(sd)[12]);           // refused: calvorin_outputs
    Use(calvorin::RealParams(sd)[60]);        // refused: calvorin_real_parameters
    Use(calvorin::IntParams(sd)[0]);          // refused: calvorin_integer_parameters
    Use(calvorin::StringParams(sd)[4]);       // refused: calvorin_string_parameters
}
#elif GROUP == 2
// Each vector of Pellidar's model context through its view.
void Refused(ModelContext* sd) {
    Use(pellidar::States(sd)[2]);       // refused: pellidar_states
    Use(pellidar::Derivatives(sd)[1]);  // refused: pellidar_derivatives
    Use(pellidar::Reals(sd)[310]);      // refused: pellidar_reals
    Use(pellidar::Integers(sd)[14]);    // refused: pellidar_integers
    Use(pellidar::Strings(sd)[2]);      // refused: pellidar_strings
    Use(pellidar::Inputs(sd)[7]);       // refused: pellidar_inputs
    Use(pellidar::Outputs(sd)[5]);      // refused: pellidar_outputs
    Use(pellidar::RealParams(sd)[46]);  // refused: pellidar_real_parameters
    Use(pellidar::StringParams(sd)[0]); // refused: pellidar_string_parameters
    Use(pellidar::TableObjects(sd)[3]); // refused: pellidar_table_objects
    Use(pellidar::Arrays(sd)[2]);       // refused: pellidar_arrays
}
#elif GROUP == 3
// The model context's own vectors, and the forms of a number that a check of the text would have to know, a
// position of another vector and a member of another family.
void Refused(ModelContext* sd, int k) {
    Use(sd->realVars[115]);                                                           // refused: context_subscript
    Use(*(sd->x + 3));                                                                // refused: context_sum
    const double* v = sd->realVars;                                                   // refused: context_pointer
    Use(calvorin::Reals(sd)[+12]);                                                    // refused: unary_plus
    Use(12 [calvorin::Reals(sd)]);                                                    // refused: reversed
    Use(*(calvorin::Reals(sd) + (12)));                                               // refused: pointer_sum
    Use(calvorin::Reals(sd)[k ? 3 : 4]);                                              // refused: conditional
    Use(calvorin::Reals(sd)[static_cast<int>(12)]);                                   // refused: cast
    Use(calvorin::Reals(sd)[-1 + 13]);                                                // refused: sum
    Use(calvorin::Reals(sd)[calvorin::ivar::clutchFree]);                             // refused: other_vector
    Use(calvorin::Strings(sd)[positions::Member(calvorin::var::dragGroupLosses, 1)]); // refused: other_family
    Use(v);
}
#elif GROUP == 4
// The value-reference helpers of the tests, and the encoding of a value reference.
void Refused() {
    Use(calvorin_test::Local(1095));                       // refused: calvorin_local
    Use(calvorin_test::IntLocal(42));                      // refused: calvorin_integer_local
    Use(calvorin_test::Parameter(8));                      // refused: calvorin_parameter
    Use(calvorin_test::State(17));                         // refused: calvorin_state
    Use(calvorin_test::RealInput(3));                      // refused: calvorin_real_input
    Use(calvorin_test::IntInput(0));                       // refused: calvorin_integer_input
    Use(calvorin_test::Ref(vek::kContinuousOutput, 11));   // refused: calvorin_reference
    Use(calvorin_test::Local(calvorin::ivar::clutchFree)); // refused: calvorin_other_vector
    Use(pellidar_test::Local(129));                        // refused: pellidar_local
    Use(pellidar_test::IntLocal(14));                      // refused: pellidar_integer_local
    Use(pellidar_test::Input(9));                          // refused: pellidar_input
    Use(pellidar_test::Output(3));                         // refused: pellidar_output
    Use(pellidar_test::Parameter(45));                     // refused: pellidar_parameter
    Use(pellidar_test::State(0));                          // refused: pellidar_state
    Use(pellidar_test::Derivative(0));                     // refused: pellidar_derivative
    Use(common_states::Ref(vek::kState, 3));               // refused: common_reference
    Use(vek::EncodeValueReference(vek::kLocalReal, 115));  // refused: encoded_reference
}
#endif

} // namespace common_positions
