// Named positions compile: each vector of Calvorin's and Pellidar's model context through its view, and each
// value-reference helper of their tests, takes a position of its own vector. The compiler also answers, for
// every view and every raw vector of the model context, that neither a number (in any form of subscript) nor
// a position of another vector reaches it; bare_positions.cpp shows its refusals snippet by snippet.
#include <utility>

#include "positions_in_use.h"

namespace common_positions {
namespace {

template <typename Vector, typename P>
concept Reaches = requires(Vector v, P p) { v[p]; };
// A number as a position, in the forms a subscript can take: v[k], k[v], *(v + k).
template <typename Vector>
concept ReachesByNumber = requires(Vector v, int k) { v[k]; } || requires(Vector v, int k) { k[v]; } ||
                          requires(Vector v, int k) { *(v + k); };

// A vector reached by positions of P only: neither by a number nor by positions of Other.
template <typename Vector, typename P, typename Other>
constexpr bool kOnly = Reaches<Vector, P> && !ReachesByNumber<Vector> && !Reaches<Vector, Other>;

using Context = const ModelContext*;
template <typename View>
using ViewOf = decltype(std::declval<View>()(Context{}));

// Calvorin's views, each against a position type of another of its vectors.
static_assert(kOnly<ViewOf<decltype(&calvorin::States)>, calvorin::State, calvorin::RealVar>);
static_assert(kOnly<ViewOf<decltype(&calvorin::Derivatives)>, calvorin::State, calvorin::BlockValue>);
static_assert(kOnly<ViewOf<decltype(&calvorin::Reals)>, calvorin::RealVar, calvorin::IntVar>);
static_assert(kOnly<ViewOf<decltype(&calvorin::Integers)>, calvorin::IntVar, calvorin::DiscreteInt>);
static_assert(kOnly<ViewOf<decltype(&calvorin::DiscreteInts)>, calvorin::DiscreteInt, calvorin::IntVar>);
static_assert(kOnly<ViewOf<decltype(&calvorin::PreValues)>, calvorin::DiscreteInt, calvorin::IntInput>);
static_assert(kOnly<ViewOf<decltype(&calvorin::Strings)>, calvorin::StrVar, calvorin::StrParam>);
static_assert(kOnly<ViewOf<decltype(&calvorin::BlockValues)>, calvorin::BlockValue, calvorin::State>);
static_assert(kOnly<ViewOf<decltype(&calvorin::RelationValues)>, calvorin::Relation, calvorin::RealVar>);
static_assert(kOnly<ViewOf<decltype(&calvorin::RelationsActive)>, calvorin::Relation, calvorin::IntVar>);
static_assert(kOnly<ViewOf<decltype(&calvorin::RelationsEvaluated)>, calvorin::Relation, calvorin::IntVar>);
static_assert(kOnly<ViewOf<decltype(&calvorin::RelationSigns)>, calvorin::Relation, calvorin::DiscreteInt>);
static_assert(kOnly<ViewOf<decltype(&calvorin::Arrays)>, calvorin::ArrayVariable, calvorin::TableHandle>);
static_assert(kOnly<ViewOf<decltype(&calvorin::TableObjects)>, calvorin::TableHandle, calvorin::ArrayVariable>);
static_assert(kOnly<ViewOf<decltype(&calvorin::RealInputs)>, calvorin::RealInput, calvorin::IntInput>);
static_assert(kOnly<ViewOf<decltype(&calvorin::IntInputs)>, calvorin::IntInput, calvorin::RealInput>);
static_assert(kOnly<ViewOf<decltype(&calvorin::Outputs)>, calvorin::Output, calvorin::RealVar>);
static_assert(kOnly<ViewOf<decltype(&calvorin::RealParams)>, calvorin::RealParam, calvorin::RealVar>);
static_assert(kOnly<ViewOf<decltype(&calvorin::IntParams)>, calvorin::IntParam, calvorin::IntVar>);
static_assert(kOnly<ViewOf<decltype(&calvorin::StringParams)>, calvorin::StrParam, calvorin::StrVar>);

// Pellidar's views, against a position type of another of its vectors or of Calvorin's.
static_assert(kOnly<ViewOf<decltype(&pellidar::States)>, pellidar::State, calvorin::State>);
static_assert(kOnly<ViewOf<decltype(&pellidar::Derivatives)>, pellidar::State, pellidar::RealVar>);
static_assert(kOnly<ViewOf<decltype(&pellidar::Reals)>, pellidar::RealVar, calvorin::RealVar>);
static_assert(kOnly<ViewOf<decltype(&pellidar::Integers)>, pellidar::IntVar, pellidar::StrVar>);
static_assert(kOnly<ViewOf<decltype(&pellidar::Strings)>, pellidar::StrVar, pellidar::StrParam>);
static_assert(kOnly<ViewOf<decltype(&pellidar::Inputs)>, pellidar::Input, pellidar::Output>);
static_assert(kOnly<ViewOf<decltype(&pellidar::Outputs)>, pellidar::Output, pellidar::Input>);
static_assert(kOnly<ViewOf<decltype(&pellidar::RealParams)>, pellidar::RealParam, pellidar::RealVar>);
static_assert(kOnly<ViewOf<decltype(&pellidar::StringParams)>, pellidar::StrParam, pellidar::StrVar>);
static_assert(kOnly<ViewOf<decltype(&pellidar::TableObjects)>, pellidar::TableHandle, pellidar::ArrayVariable>);
static_assert(kOnly<ViewOf<decltype(&pellidar::Arrays)>, pellidar::ArrayVariable, pellidar::TableHandle>);

// The model context's own vectors take no number either.
static_assert(!ReachesByNumber<ModelVector<double>> && !ReachesByNumber<ModelVector<int32_t>> &&
              !ReachesByNumber<ModelVector<char*>> && !ReachesByNumber<ModelVector<void*>> &&
              !ReachesByNumber<ModelVector<uint8_t>> && !ReachesByNumber<ModelVector<ArrayDescriptor>>);

// A family's members are positions of the family's own kind.
static_assert(std::is_same_v<decltype(positions::Member(calvorin::var::dragGroupLosses, 2)), calvorin::RealVar>);

} // namespace

// Every view and every helper with a named position.
void ReadCalvorin(ModelContext* sd) {
    using namespace calvorin;
    Use(States(sd)[kClutchRelativeSpeed]);
    Use(Derivatives(sd)[kGearFilterState]);
    Use(Reals(sd)[var::gearNumber]);
    Use(Reals(sd)[positions::Member(var::dragGroupLosses, 2)]);
    Use(Integers(sd)[ivar::clutchFree]);
    Use(DiscreteInts(sd)[kClutchMode]);
    Use(PreValues(sd)[kForwardStart]);
    Use(Strings(sd)[str::dragName]);
    Use(BlockValues(sd)[kClutchSlip]);
    Use(RelationValues(sd)[kForwardStick]);
    Use(RelationsActive(sd)[kBackwardStick]);
    Use(RelationsEvaluated(sd)[kClutchFreeRelation]);
    Use(RelationSigns(sd)[positions::Member(kDragFirstRelation, kWhichEndHolds)]);
    Use(Arrays(sd)[arr::pumpGrid]);
    Use(TableObjects(sd)[kGearRatioHandle]);
    Use(RealInputs(sd)[kNuIn]);
    Use(IntInputs(sd)[kShift]);
    Use(Outputs(sd)[kQfGB]);
    Use(RealParams(sd)[param::ratio1]);
    Use(IntParams(sd)[param::nGears1]);
    Use(StringParams(sd)[param::fileName2]);
}

void ReadPellidar(ModelContext* sd) {
    using namespace pellidar;
    Use(States(sd)[kOil]);
    Use(Derivatives(sd)[kGear]);
    Use(Reals(sd)[var::coolerQ]);
    Use(Integers(sd)[kTableColumnVariable]);
    Use(Strings(sd)[str::coolerFileName]);
    Use(Inputs(sd)[kQfOil]);
    Use(Outputs(sd)[kToutOil]);
    Use(RealParams(sd)[param::R6]);
    Use(StringParams(sd)[param::fileName1]);
    Use(TableObjects(sd)[kCoolerTableHandle]);
    Use(Arrays(sd)[kColumnList]);
}

void EncodeReferences() {
    using namespace calvorin_test;
    Use(Local(var::clutchTorque));
    Use(IntLocal(ivar::dragMapSelector));
    Use(Parameter(param::wIn0));
    Use(Parameter(param::nGears1));
    Use(Parameter(param::tableName3));
    Use(State(calvorin::kClutchDissipatedEnergy));
    Use(RealInput(calvorin::kTauCapIn));
    Use(IntInput(calvorin::kNGear));
    Use(Ref(vek::kContinuousOutput, calvorin::kQfSD));
    Use(pellidar_test::Local(pellidar::var::chAirQ));
    Use(pellidar_test::IntLocal(pellidar::kTableColumnVariable));
    Use(pellidar_test::Input(pellidar::kVCaseHousing));
    Use(pellidar_test::Output(pellidar::kNuOil));
    Use(pellidar_test::Parameter(pellidar::param::c4));
    Use(pellidar_test::Parameter(pellidar::param::tableName1));
    Use(pellidar_test::State(pellidar::kStartDevice));
    Use(pellidar_test::Derivative(pellidar::kStartDevice));
    Use(common_states::Ref(vek::kDiscreteInput, calvorin::kU));
    Use(vek::EncodeValueReference(vek::kSolverSetting, vek::SolverReal::kMaximumStep));
}

} // namespace common_positions
