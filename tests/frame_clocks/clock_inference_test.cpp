// The clock inference on small graphs whose results follow by hand: factors of parallel operators, factors
// solved along loops and paths, intervals, ticks and offsets, solver methods and the reports of each problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vek_clockinference.h"

namespace {

// One clock. Its interval is intervalCounter / resolution, so 1.0 and 10 mean 0.1. The flags are
// the characters '0' and '1', not booleans. The tests fill this struct by position, so reordering
// fields would change the graphs without notice.
struct NodeSpec {
    const char* name;
    double intervalCounter = 0.0;
    int32_t resolution = 0;
    int32_t solver = VEK_SOLVER_NONE;
    char hasInterval = '0';
    char mayInherit = '0';
    char hasSolver = '0';
};

// One conversion operator between two clocks, also filled by position. For a shift the amount is
// shiftCounter / factor intervals of the from clock.
struct EdgeSpec {
    const char* name;
    int32_t from;
    int32_t to;
    int32_t kind;
    // 0 marks a factor that the inference has to find, from a parallel operator or from a path.
    int32_t factor;
    int32_t shiftCounter = 0;
    int32_t chainedTo = -1; // a parallel operator: the previous edge of the same clock pair
    char flag = '0';        // '1': the factor may stay open for the paths to settle
};

struct StepSpec {
    int32_t edge;
    char direction; // '1' from the edge's from clock to its to clock
};

// A walk along the edges that gives one equation between factors. A loop starts and ends at the
// same clock, so clockA equals clockB; an open path joins two different base clocks.
struct PathSpec {
    bool loop;
    int32_t clockA;
    int32_t clockB;
    std::vector<StepSpec> steps;
};

struct GraphSpec {
    int32_t intervalMode = VEK_CLOCK_NO_INTERVALS;
    std::vector<NodeSpec> nodes;
    std::vector<EdgeSpec> edges;
    std::vector<int32_t> baseClocks{0};
    // Bounds of the groups within baseClocks, with one closing entry: {0, 1} is one group with one
    // base clock, {0, 2} one group with two. It has to be changed together with baseClocks.
    std::vector<int32_t> rootClocks{0, 1};
    std::vector<int32_t> solverNodes{};
    std::vector<int32_t> inheritNodes{};
    std::vector<PathSpec> paths{};
};

// A graph built through the setters, as a model's clockPartitions hook builds one.
class Graph {
public:
    // Works in two rounds, because the description needs all sizes before any setter may run:
    // first it counts adjacency slots and steps, then it creates the graph and fills in nodes,
    // edges, paths and steps. Setter failures are reported with EXPECT, so building goes on after
    // one.
    explicit Graph(const GraphSpec& spec) {
        std::vector<int32_t> degree(spec.nodes.size(), 0);
        // A chained edge joins the same clock pair as its predecessor and takes no adjacency slot.
        // Other edges take one slot at both ends. The slots handed out further down must follow
        // the same rule, or they would run into the next clock's range.
        for (const EdgeSpec& e : spec.edges)
            if (e.chainedTo < 0) ++degree[e.from], ++degree[e.to];
        std::vector<int32_t> start(spec.nodes.size(), 0);
        int32_t adjacency = 0;
        // Running sum that gives each clock its own range of slots. In the Triangle graph every
        // clock has degree 2, so the ranges start at 0, 2 and 4 and adjacency ends at 6.
        for (size_t i = 0; i < spec.nodes.size(); ++i) start[i] = adjacency, adjacency += degree[i];
        int32_t stepCount = 0;
        for (const PathSpec& p : spec.paths) stepCount += static_cast<int32_t>(p.steps.size());
        ClockGraphDescription d{};
        d.clocks = static_cast<int32_t>(spec.nodes.size());
        d.edges = static_cast<int32_t>(spec.edges.size());
        d.adjacency = adjacency;
        // The closing bound is not a group of its own, hence the minus one.
        d.roots = static_cast<int32_t>(spec.rootClocks.size()) - 1;
        d.baseClocks = static_cast<int32_t>(spec.baseClocks.size());
        d.solverNodes = static_cast<int32_t>(spec.solverNodes.size());
        d.inheritNodes = static_cast<int32_t>(spec.inheritNodes.size());
        d.paths = static_cast<int32_t>(spec.paths.size());
        d.steps = stepCount;
        d.baseClockArray = spec.baseClocks.data();
        d.rootClockArray = spec.rootClocks.data();
        d.solverNodeArray = spec.solverNodes.data();
        d.inheritNodeArray = spec.inheritNodes.data();
        EXPECT_EQ(ClockGraphFromDescription(&graph, &d), 0);
        EXPECT_EQ(ClockInferenceInit(&graph, spec.intervalMode, 1.0), 0);
        for (size_t i = 0; i < spec.nodes.size(); ++i) {
            const NodeSpec& n = spec.nodes[i];
            EXPECT_EQ(ClockGraphSetNode(&graph, static_cast<int32_t>(i), start[i], degree[i], n.intervalCounter,
                                        n.resolution, 0, 0, n.solver, n.hasInterval, n.mayInherit, n.hasSolver,
                                        n.name),
                      0);
        }
        // Slots already handed out per clock; it ends up equal to degree.
        std::vector<int32_t> used(spec.nodes.size(), 0);
        for (size_t k = 0; k < spec.edges.size(); ++k) {
            const EdgeSpec& e = spec.edges[k];
            const bool chained = e.chainedTo >= 0;
            // Takes the next free slot in the clock's range, or -1 for a chained edge. In the
            // Triangle graph aToB gets slots 0 and 2, aToC 1 and 4, cToB 5 and 3.
            const int32_t atFrom = chained ? -1 : start[e.from] + used[e.from]++;
            const int32_t atTo = chained ? -1 : start[e.to] + used[e.to]++;
            EXPECT_EQ(ClockGraphSetEdge(&graph, e.from, e.to, static_cast<int32_t>(k), atFrom, atTo, e.kind, e.factor,
                                        e.shiftCounter, chained ? '1' : '0', e.chainedTo, e.flag, e.name),
                      0);
        }
        // Runs on over all paths, as the steps of all paths lie in one array. A path owns
        // stepCount entries from firstStep, so firstStep must be taken before the inner loop
        // advances s, while position restarts at 0 for each path.
        int32_t s = 0;
        for (size_t p = 0; p < spec.paths.size(); ++p) {
            const PathSpec& path = spec.paths[p];
            ClockPath record{};
            record.firstStep = s;
            record.stepCount = static_cast<int32_t>(path.steps.size());
            record.clockA = path.clockA;
            record.clockB = path.clockB;
            record.isLoop = path.loop ? '1' : '0';
            EXPECT_EQ(ClockGraphSetPath(&graph, static_cast<int32_t>(p), &record), 0);
            for (size_t k = 0; k < path.steps.size(); ++k, ++s) {
                ClockPathStep step{};
                step.position = static_cast<int32_t>(k);
                step.path = static_cast<int32_t>(p);
                step.nextSharing = -1;
                step.edge = path.steps[k].edge;
                step.direction = path.steps[k].direction;
                EXPECT_EQ(ClockGraphSetStep(&graph, s, &step), 0);
            }
        }
    }
    ~Graph() { ClockGraphDestroy(&graph); }
    // The destructor releases the graph, so a copy would release it a second time.
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    int32_t Run() { return RunClockInference(&graph); }
    std::string Message() const { return ClockGraphMessage(&graph); }
    const ClockNode& Node(int32_t i) const { return graph.nodes[i]; }
    const ClockEdge& Edge(int32_t e) const { return graph.edges[e]; }

    // Open to the tests, which read results such as baseInterval from it and in one case overwrite
    // the adjacency directly.
    ClockGraph graph{};
};

// Two clocks joined by two parallel subSample operators (the second chained to the first).
GraphSpec ParallelSubSamples(int32_t first, int32_t second) {
    GraphSpec spec;
    spec.nodes = {{"base", 1.0, 1, VEK_SOLVER_NONE, '1'}, {"fast"}};
    // The last two values of sub2 are its shiftCounter and chainedTo = 0, which ties it to sub1.
    spec.edges = {{"sub1", 0, 1, VEK_CLOCK_SUBSAMPLE, first}, {"sub2", 0, 1, VEK_CLOCK_SUBSAMPLE, second, 0, 0}};
    return spec;
}

// An open factor takes the value of the operator it is chained to: 0 becomes 2, and the second
// clock ticks every 2 base ticks. Two given factors that differ are an error, reported against the
// later operator.
TEST(ClockInference, ParallelOperatorsShareTheirFactor) {
    Graph open(ParallelSubSamples(2, 0));
    EXPECT_EQ(open.Run(), VEK_CLOCK_CONSISTENT);
    EXPECT_EQ(open.Edge(1).factor, 2);
    EXPECT_EQ(open.Node(1).tickFactor, 2);

    Graph conflicting(ParallelSubSamples(2, 3));
    EXPECT_EQ(conflicting.Run(), VEK_CLOCK_CONFLICTING_FACTORS);
    EXPECT_EQ(conflicting.Message(),
              "Conflicting Sub-clock conversion operators found:\n The operator sub2 has a factor of 3. Expected was 2!");
}

// A loop base -> b (subSample f0), base -> c (subSample f1), c -> b (subSample f2, may be open).
GraphSpec Triangle(int32_t f0, int32_t f1, int32_t f2) {
    GraphSpec spec;
    spec.nodes = {{"base", 1.0, 1, VEK_SOLVER_NONE, '1'}, {"b"}, {"c"}};
    spec.edges = {{"aToB", 0, 1, VEK_CLOCK_SUBSAMPLE, f0},
                  {"aToC", 0, 2, VEK_CLOCK_SUBSAMPLE, f1},
                  {"cToB", 2, 1, VEK_CLOCK_SUBSAMPLE, f2, 0, -1, '1'}};
    // Goes from base to b along aToB, then back against cToB and aToC. The loop closes when f0 =
    // f1 * f2.
    spec.paths = {{true, 0, 0, {{0, '1'}, {2, '0'}, {1, '0'}}}};
    return spec;
}

// The open factor is f0 / f1. 6/2 gives 3; 3/2 is no integer; 2/6 is below one, so the operator
// would have to be a superSample. With all factors given, 3 against 2 * 2 = 4 is inconsistent.
// With two factors open, one equation cannot settle both.
TEST(ClockInference, LoopsSolveOrRejectTheirOpenFactor) {
    struct Case {
        int32_t f0, f1, f2;
        int32_t status;
        const char* message;
    } cases[] = {
        {6, 2, 0, VEK_CLOCK_CONSISTENT, ""},
        {3, 2, 0, VEK_CLOCK_NONINTEGER_FACTOR,
         "Conflicting Sub-clock conversion operators found:\n The operatorcToB requires a noninteger factor of 3/2"},
        {2, 6, 0, VEK_CLOCK_INVERTED_OPERATOR,
         "Conflicting Sub-clock conversion operators found:\n The operatorcToB seems inverted. Try to replace the "
         "Sub-clock conversion operator with superSample!"},
        {3, 2, 2, VEK_CLOCK_INCONSISTENT_LOOP,
         "The following Sub-clock conversion operators create an inconsistent loop:\naToB\ncToB\naToC\n"},
        {6, 0, 0, VEK_CLOCK_UNDERDETERMINED,
         "Unknown factor. Clock inference was unable to infer all factors, as the system is underdetermined!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f0 << " " << c.f1 << " " << c.f2);
        GraphSpec spec = Triangle(c.f0, c.f1, c.f2);
        // A second unknown factor must be flagged as open too, so that the loop is reached with
        // two unknowns.
        if (c.f1 == 0) spec.edges[1].flag = '1';
        Graph g(spec);
        EXPECT_EQ(g.Run(), c.status);
        EXPECT_EQ(g.Message(), c.message);
    }
    Graph solved(Triangle(6, 2, 0));
    ASSERT_EQ(solved.Run(), VEK_CLOCK_CONSISTENT);
    // Solved as 6 / 2 = 3. Tick factors multiply along the edges from base, so b gets 6 by either
    // route: directly, or as 2 * 3 through c.
    EXPECT_EQ(solved.Edge(2).factor, 3);
    EXPECT_EQ(solved.Node(0).tickFactor, 1);
    EXPECT_EQ(solved.Node(1).tickFactor, 6);
    EXPECT_EQ(solved.Node(2).tickFactor, 2);
}

// A base clock of intervalCounter/10 and a second clock behind one operator, with counted intervals.
GraphSpec CountedPair(double baseCounter, const EdgeSpec& edge) {
    GraphSpec spec;
    spec.intervalMode = VEK_CLOCK_COUNTER_INTERVALS;
    // The second clock has no interval of its own and gets one through the operator.
    spec.nodes = {{"base", baseCounter, 10, VEK_SOLVER_NONE, '1'}, {"second"}};
    spec.edges = {edge};
    return spec;
}

// The intervals are 1/10 and 3/10. Over the common denominator 10 the numerators are 1 and 3 with
// greatest common divisor 1, so the base tick is 1/10 and the tick factors are 1 and 3.
TEST(ClockInference, CountedIntervalsGiveTheBaseTick) {
    Graph g(CountedPair(1.0, {"sub3", 0, 1, VEK_CLOCK_SUBSAMPLE, 3}));
    ASSERT_EQ(g.Run(), VEK_CLOCK_CONSISTENT);
    EXPECT_EQ(g.graph.lcmDenominator, 10);
    EXPECT_EQ(g.Node(0).numerator, 1);
    EXPECT_EQ(g.Node(1).numerator, 3);
    EXPECT_EQ(g.graph.gcdNumerator, 1);
    EXPECT_DOUBLE_EQ(g.graph.baseInterval, 0.1);
    EXPECT_EQ(g.Node(0).tickFactor, 1);
    EXPECT_EQ(g.Node(1).tickFactor, 3);
}

// shiftSample(base, 1, 2) of a 1/10 clock ticks half way between the base ticks: the base tick becomes 1/20.
TEST(ClockInference, AShiftBetweenTicksRefinesTheBaseTick) {
    // Factor 2 with shiftCounter 1 shifts by half of 1/10, which is 1/20. Tenths cannot express
    // that, so the denominator grows to 20 and both clocks, whose intervals stay 1/10, take 2 base
    // ticks.
    Graph g(CountedPair(1.0, {"shift", 0, 1, VEK_CLOCK_SHIFT, 2, 1}));
    ASSERT_EQ(g.Run(), VEK_CLOCK_CONSISTENT);
    EXPECT_EQ(g.graph.lcmDenominator, 20);
    EXPECT_EQ(g.graph.gcdNumerator, 1);
    EXPECT_DOUBLE_EQ(g.graph.baseInterval, 0.05);
    EXPECT_EQ(g.Node(0).tickFactor, 2);
    EXPECT_EQ(g.Node(1).tickFactor, 2);
    EXPECT_EQ(g.Node(1).shiftOffset, 1);
    EXPECT_EQ(g.Node(1).offsetTick, 1);
    // The unshifted clock is expected at 2, equal to its own tick factor, and not at 0.
    EXPECT_EQ(g.Node(0).offsetTick, 2);

    // Shifting back by one whole interval would put the first tick 0.1 before that of the base
    // clock.
    Graph back(CountedPair(1.0, {"back", 0, 1, VEK_CLOCK_BACKSHIFT, 1, 1}));
    EXPECT_EQ(back.Run(), VEK_CLOCK_TICKS_BEFORE_BASE);
    EXPECT_EQ(back.Message(), "Invalid backShift operator:\n The operatorback would create a Sub-clock partition that "
                              "ticks before the first tick of the base partition.");
}

// Two base clocks joined by subSample(3): a path that checks, or gives, the second interval.
TEST(ClockInference, BaseClocksOnAPathMustAgree) {
    // The path demands a second interval of 3 * 1/10. A counter of 3 agrees and 2 contradicts it,
    // while 0 counts as not given and is filled in with 3. A contradicting counter is left as it
    // was.
    struct Case {
        double secondCounter;
        int32_t status;
        double secondAfter;
    } cases[] = {{3.0, VEK_CLOCK_CONSISTENT, 3.0}, {2.0, VEK_CLOCK_INCONSISTENT_BASE_CLOCKS, 2.0},
                 {0.0, VEK_CLOCK_CONSISTENT, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondCounter);
        GraphSpec spec;
        spec.intervalMode = VEK_CLOCK_COUNTER_INTERVALS;
        spec.nodes = {{"first", 1.0, 10, VEK_SOLVER_NONE, '1'}, {"second", c.secondCounter, 10, VEK_SOLVER_NONE, '1'}};
        spec.edges = {{"sub3", 0, 1, VEK_CLOCK_SUBSAMPLE, 3}};
        spec.baseClocks = {0, 1};
        spec.rootClocks = {0, 2};
        spec.paths = {{false, 0, 1, {{0, '1'}}}};
        Graph g(spec);
        EXPECT_EQ(g.Run(), c.status);
        EXPECT_EQ(g.Node(1).intervalCounter, c.secondAfter);
        if (c.status == VEK_CLOCK_CONSISTENT) {
            EXPECT_EQ(g.Node(1).tickFactor, 3);
        } else {
            EXPECT_EQ(g.Message(), "The two base clocks:\nfirst\nsecond\n are inconsistent!");
        }
    }
}

TEST(ClockInference, AGroupWithoutBaseClockFallsBackToIntervalOne) {
    // Counter 0 leaves the only base clock without an interval. The status reports this, yet the
    // inference finishes with an interval of 1.0; the resolution of 10 does not scale that default
    // to 0.1. The second clock still gets tick factor 2.
    Graph g(CountedPair(0.0, {"sub2", 0, 1, VEK_CLOCK_SUBSAMPLE, 2}));
    EXPECT_EQ(g.Run(), VEK_CLOCK_NO_BASE_CLOCK);
    EXPECT_EQ(g.Message(), "No base clock with intervalCounter != 0 found! Using default clock with intervalCounter = 1.0.");
    EXPECT_EQ(g.Node(0).intervalCounter, 1.0);
    EXPECT_DOUBLE_EQ(g.graph.baseInterval, 1.0);
    EXPECT_EQ(g.Node(1).tickFactor, 2);
}

// base (solver a) - middle (inherits) - other (solver b).
GraphSpec SolverChain(int32_t a, int32_t b) {
    GraphSpec spec;
    // The node flags and the two index lists below describe the same roles and have to agree: the
    // ends carry solvers, the middle inherits.
    spec.nodes = {{"base", 1.0, 1, a, '1', '0', '1'}, {"middle", 0.0, 0, VEK_SOLVER_NONE, '0', '1', '0'},
                  {"other", 0.0, 0, b, '0', '0', '1'}};
    spec.edges = {{"toMiddle", 0, 1, VEK_CLOCK_SUBSAMPLE, 2}, {"toOther", 1, 2, VEK_CLOCK_SUBSAMPLE, 2}};
    spec.solverNodes = {0, 2};
    spec.inheritNodes = {1};
    return spec;
}

TEST(ClockInference, SolverMethodsAreInheritedOrConflict) {
    // Both ends offer method 5, so the middle clock can take it without a conflict.
    Graph agreeing(SolverChain(5, 5));
    EXPECT_EQ(agreeing.Run(), VEK_CLOCK_CONSISTENT);
    EXPECT_EQ(agreeing.Node(1).solverMethod, 5);

    Graph single(SolverChain(7, VEK_SOLVER_NONE)); // the second turns into an inheritor: one solver left
    EXPECT_EQ(single.Run(), VEK_CLOCK_CONSISTENT);
    EXPECT_EQ(single.Node(1).solverMethod, 7);
    EXPECT_EQ(single.Node(2).mayInherit, '1');

    // Methods 1 and 5 meet in one connected group, and the report names the clock at which the
    // second was found.
    Graph conflicting(SolverChain(1, 5));
    EXPECT_EQ(conflicting.Run(), VEK_CLOCK_CONFLICTING_SOLVERS);
    EXPECT_EQ(conflicting.Message(), "Conflicting SolverMethods found:\nExplicit Euler method (order 1) and\nImplicit "
                                     "Euler method (order 1)\nfor partition\nother");

    Graph unknown(SolverChain(VEK_SOLVER_INVALID, VEK_SOLVER_INVALID));
    EXPECT_EQ(unknown.Run(), VEK_CLOCK_UNKNOWN_SOLVER); // a warning: the inference finished
    EXPECT_EQ(unknown.Message(), "Unknown SolverMethod found!\nother\n Using SolverMethod External \n");
    // 2 * 2 along the chain, which shows that the tick factors were still computed after the
    // warning.
    EXPECT_EQ(unknown.Node(2).tickFactor, 4);
}

TEST(ClockInference, SolverMethodNamesAndTexts) {
    const struct {
        const char* name;
        int32_t method;
    } names[] = {{"External", 0},      {"ExplicitEuler", 1}, {"ExplicitMidPoint2", 3}, {"ExplicitRungeKutta4", 4},
                 {"ImplicitEuler", 5}, {"ImplicitTrapezoid", 7}, {"Ode45", 0},         {"", -1}};
    // A name that is not known, such as Ode45, maps to 0, the same number as External.
    for (const auto& n : names) EXPECT_EQ(SolverMethodFromName(n.name), n.method) << n.name;
    EXPECT_STREQ(SolverMethodText(2), "Explicit Euler method inline (order 1)");
    EXPECT_STREQ(SolverMethodText(8), "Implicit trapezoid rule inline (order 2)");
    // One past the last method with a text, so the lookup must answer with a fixed text instead of
    // reading beyond its table.
    EXPECT_STREQ(SolverMethodText(9), "Invalid Solver");
}

TEST(ClockInference, ReportsStayWithinTheirBuffer) {
    // Must outlive the spec, whose node keeps only the pointer from c_str().
    const std::string longName(3000, 'n');
    GraphSpec spec;
    spec.intervalMode = VEK_CLOCK_COUNTER_INTERVALS;
    // Counter 2 contradicts the 3/10 that sub3 demands, which forces a report containing the long
    // name.
    spec.nodes = {{longName.c_str(), 1.0, 10, VEK_SOLVER_NONE, '1'}, {"second", 2.0, 10, VEK_SOLVER_NONE, '1'}};
    spec.edges = {{"sub3", 0, 1, VEK_CLOCK_SUBSAMPLE, 3}};
    spec.baseClocks = {0, 1};
    spec.rootClocks = {0, 2};
    spec.paths = {{false, 0, 1, {{0, '1'}}}};
    Graph g(spec);
    EXPECT_EQ(g.Run(), VEK_CLOCK_INCONSISTENT_BASE_CLOCKS);
    EXPECT_EQ(g.Message().size(), 999u);
    // The report is cut at 999 characters. The heading with its line break takes 21 of them, which
    // leaves 978 for the name.
    EXPECT_EQ(g.Message(), "The two base clocks:\n" + longName.substr(0, 999 - 21));
}

// The graph has two clocks, two edges and no paths or steps, so index 2 is just past the end and
// path or step 0 is already outside. Setters answer -1 for these, and an edge to clock 5 is
// refused too. A valid index still works afterwards.
TEST(ClockInference, IndicesOutsideTheGraphAreRefused) {
    Graph g(ParallelSubSamples(2, 0));
    EXPECT_EQ(ClockGraphSetNodeInterval(&g.graph, 2, 1.0, 1, 1, 1, 0, 1, 0), -1);
    EXPECT_EQ(ClockGraphSetEdgeFactors(&g.graph, 2, 1, 0), -1);
    ClockPath path{};
    ClockPathStep step{};
    EXPECT_EQ(ClockGraphSetPath(&g.graph, 0, &path), -1);
    EXPECT_EQ(ClockGraphSetStep(&g.graph, 0, &step), -1);
    EXPECT_EQ(ClockGraphSetEdge(&g.graph, 0, 5, 0, 0, 1, VEK_CLOCK_SUBSAMPLE, 2, 0, '0', -1, '0', "x"), -1);
    EXPECT_EQ(ClockGraphSetEdgeFactors(&g.graph, 1, 4, 0), 0);
    EXPECT_EQ(g.Edge(1).factor, 4);
    // Clock 7 does not exist in a graph of two clocks. No setter sees this write, so the run
    // itself has to check the adjacency before following it.
    g.graph.adjNode[0] = 7; // written past the setters: the inference refuses instead of reading outside
    EXPECT_EQ(g.Run(), VEK_CLOCK_MALFORMED_GRAPH);
}

} // namespace
