// Clock inference: graph set-up, the setters through which a model describes its clocked partitions, and the
// inference itself (solver methods, base clocks, conversion factors, intervals, ticks and offsets).
#include "vek_clockinference.h"

#include "vek_solver_instance.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

// Works out the solver methods, conversion factors, intervals, ticks and offsets in a graph of
// clocks joined by conversion operators. The graph is filled by ClockGraphsCreate and the setters,
// or copied by ClockGraphFromDescription; RunClockInference then checks it and runs the phases in
// a fixed order, later ones reading what earlier ones wrote into the nodes, edges and paths.
// Intervals travel as 64-bit fractions and are clamped when stored as int32. The phases share the
// graph's status, message and visit stamp: a status above 2 stops the run, and a new message
// replaces the one before.
constexpr size_t kMessageLimit = 999;          // characters a report may reach
constexpr size_t kNonintegerMessageLimit = 998; // the noninteger-factor report stops one earlier

struct SolverMethodEntry {
    const char* name; // null: not selectable by name
    const char* text;
};

// Indexed by solver method code, so the order is fixed and VEK_SOLVER_INVALID has to be the last
// index. Entries with a null name have a text but cannot be chosen through SolverMethodFromName.
constexpr SolverMethodEntry kSolverMethods[] = {
    {"External", "External Solver"},
    {"ExplicitEuler", "Explicit Euler method (order 1)"},
    {nullptr, "Explicit Euler method inline (order 1)"},
    {"ExplicitMidPoint2", "Explicit mid point rule (order 2)"},
    {"ExplicitRungeKutta4", "Explicit Runge-Kutta method (order 4)"},
    {"ImplicitEuler", "Implicit Euler method (order 1)"},
    {nullptr, "Implicit Euler method inline (order 1)"},
    {"ImplicitTrapezoid", "Implicit trapezoid rule (order 2)"},
    {nullptr, "Implicit trapezoid rule inline (order 2)"},
    {nullptr, "Invalid Solver"},
};

// ---- whole-number helpers (64-bit inside, int32 in the records) ----

int64_t Gcd(int64_t a, int64_t b) { return std::gcd(a, b); }

int32_t Narrow(int64_t value) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value < lo ? lo : value > hi ? hi : value);
}

// Products saturate instead of overflowing: such values only arise from absurd factors, and the checks that
// follow then fail instead of reading garbage.
int64_t Times(int64_t a, int64_t b) {
    int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    // The negative limit is one above the minimum, so that it can be negated and passed to
    // std::gcd without overflow.
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() + 1 : std::numeric_limits<int64_t>::max();
}

// The whole part of an interval counter; NaN and values an int32 cannot hold give 0 (no interval).
int32_t WholeNumber(double value) {
    // Written as a negated range test so that NaN fails it. The cast drops the fraction: 2.7 gives
    // 2.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
    return static_cast<int32_t>(value);
}

// Starts as 1/1, the neutral value for products and the value a loop has to return to.
struct Fraction {
    int64_t num = 1;
    int64_t den = 1;
};

// Reduced by the greatest common divisor; 0/0 stays as it is (no interval to reduce).
Fraction Reduced(Fraction f) {
    const int64_t g = Gcd(f.num, f.den);
    if (g > 1) {
        f.num /= g;
        f.den /= g;
    }
    return f;
}

ClockFraction Stored(Fraction f) { return {Narrow(f.num), Narrow(f.den)}; }

// ---- messages ----

struct Message {
    ClockGraph& graph;
    size_t limit;
    size_t length = 0;

    // Constructing a Message already records the status and clears the earlier text, so one full
    // statement with a temporary makes one report. The new status replaces the old one whatever it
    // was.
    Message(ClockGraph& g, int32_t status, size_t limitChars = kMessageLimit) : graph(g), limit(limitChars) {
        graph.status = status;
        if (graph.message) graph.message[0] = '\0';
    }
    Message& operator<<(const char* piece) {
        if (!graph.message || !piece) return *this;
        // What goes past limit is cut: at length 990 with limit 999, a piece of 20 characters adds
        // 9. The buffer has to hold limit + 1 characters for the terminator.
        const size_t room = length < limit ? limit - length : 0;
        const size_t n = strnlen(piece, room);
        memcpy(graph.message + length, piece, n);
        length += n;
        graph.message[length] = '\0';
        return *this;
    }
    Message& operator<<(int64_t number) { return *this << std::to_string(number).c_str(); }
};

// ---- allocation ----

template <typename T>
T* Allocated(ModelAllocator allocator, int32_t count) {
    // A count of zero gives null without calling the allocator, so a null array is normal for an
    // empty part of the graph.
    if (count <= 0) return nullptr;
    return static_cast<T*>(allocator(static_cast<size_t>(count), sizeof(T)));
}

char* CopiedName(const char* name) {
    // A missing name becomes an empty text. The copy comes from malloc whatever allocator made the
    // arrays, because FreeNames uses free.
    const char* text = name ? name : "";
    const size_t n = strlen(text);
    char* copy = static_cast<char*>(malloc(n + 1));
    if (copy) memcpy(copy, text, n + 1);
    return copy;
}

void FreeNames(ClockGraph& graph) {
    if (graph.nodes)
        for (int32_t i = 0; i < graph.m_NumClocks; ++i) {
            free(graph.nodes[i].name);
            graph.nodes[i].name = nullptr;
        }
    if (graph.edges)
        for (int32_t e = 0; e < graph.m_NumEdges; ++e) {
            free(graph.edges[e].name);
            graph.edges[e].name = nullptr;
        }
}

void ReleaseArrays(ClockGraph& graph, ClockRelease release) {
    // Names first: they are reached through the node and edge arrays released below.
    FreeNames(graph);
    for (void* block : {static_cast<void*>(graph.nodes), static_cast<void*>(graph.edges),
                        static_cast<void*>(graph.adjNode), static_cast<void*>(graph.adjEdge),
                        static_cast<void*>(graph.baseClocks), static_cast<void*>(graph.rootClocks),
                        static_cast<void*>(graph.solverNodes), static_cast<void*>(graph.inheritNodes),
                        static_cast<void*>(graph.paths), static_cast<void*>(graph.steps)})
        if (block) release(block);
    free(graph.message); // the message buffer is always the runtime's own
    graph.nodes = nullptr;
    graph.edges = nullptr;
    graph.adjNode = graph.adjEdge = graph.baseClocks = graph.rootClocks = nullptr;
    graph.solverNodes = graph.inheritNodes = nullptr;
    graph.paths = nullptr;
    graph.steps = nullptr;
    graph.message = nullptr;
}

void AllocateArrays(ClockGraph& graph, ModelAllocator allocator) {
    graph.nodes = Allocated<ClockNode>(allocator, graph.m_NumClocks);
    graph.edges = Allocated<ClockEdge>(allocator, graph.m_NumEdges);
    graph.adjNode = Allocated<int32_t>(allocator, graph.adjacencyCount);
    graph.adjEdge = Allocated<int32_t>(allocator, graph.adjacencyCount);
    graph.baseClocks = Allocated<int32_t>(allocator, graph.baseClockCount);
    // One entry more than there are roots: SettleBaseClocks reads entry i + 1 as the end of group
    // i.
    graph.rootClocks = Allocated<int32_t>(allocator, graph.rootCount + 1);
    graph.solverNodes = Allocated<int32_t>(allocator, graph.solverNodeCount);
    graph.inheritNodes = Allocated<int32_t>(allocator, graph.inheritNodeCount);
    graph.paths = Allocated<ClockPath>(allocator, graph.m_NumPaths);
    graph.steps = Allocated<ClockPathStep>(allocator, graph.m_NumSteps);
}

bool Within(int32_t index, int32_t count) { return index >= 0 && index < count; }

// ---- checks of a graph the model described ----

bool IndexArrayValid(const int32_t* values, int32_t count, int32_t limit, bool allowNone) {
    if (count > 0 && !values) return false;
    for (int32_t k = 0; k < count; ++k)
        if (!Within(values[k], limit) && !(allowNone && values[k] == -1)) return false;
    return true;
}

// Checks the graph's counts and indices once, up front; the phases then index the arrays mostly
// without further tests.
bool GraphValid(const ClockGraph& g) {
    const int32_t counts[] = {g.m_NumClocks, g.m_NumEdges, g.adjacencyCount, g.baseClockCount, g.rootCount,
                              g.solverNodeCount, g.inheritNodeCount, g.m_NumPaths, g.m_NumSteps};
    for (int32_t c : counts)
        if (c < 0) return false;
    if ((g.m_NumClocks > 0 && !g.nodes) || (g.m_NumEdges > 0 && !g.edges) || !g.rootClocks) return false;
    for (int32_t i = 0; i < g.m_NumClocks; ++i) {
        const ClockNode& n = g.nodes[i];
        // The sum is formed in 64 bits, so a start and count near the int32 limit cannot wrap and
        // pass.
        if (n.adjacencyCount < 0 || n.adjacencyStart < 0 ||
            int64_t{n.adjacencyStart} + n.adjacencyCount > g.adjacencyCount)
            return false;
    }
    for (int32_t e = 0; e < g.m_NumEdges; ++e) {
        const ClockEdge& edge = g.edges[e];
        if (!Within(edge.from, g.m_NumClocks) || !Within(edge.to, g.m_NumClocks) ||
            !(edge.next == -1 || Within(edge.next, g.m_NumEdges)) || edge.kind < 0 || edge.kind > 3)
            return false;
    }
    if (!IndexArrayValid(g.adjNode, g.adjacencyCount, g.m_NumClocks, true) ||
        !IndexArrayValid(g.adjEdge, g.adjacencyCount, g.m_NumEdges, true) ||
        !IndexArrayValid(g.baseClocks, g.baseClockCount, g.m_NumClocks, false) ||
        !IndexArrayValid(g.solverNodes, g.solverNodeCount, g.m_NumClocks, false) ||
        !IndexArrayValid(g.inheritNodes, g.inheritNodeCount, g.m_NumClocks, false))
        return false;
    // Entry i of rootClocks names the clock a group starts from and its first position in baseClocks.
    for (int32_t i = 0; i <= g.rootCount; ++i) {
        const int32_t r = g.rootClocks[i];
        if (r == -1) continue;
        // One value serves twice, as a clock index and as a position in baseClocks, so both limits
        // apply; the closing entry is just an end position and may exceed the clock count.
        if (r < 0 || (i < g.rootCount && !Within(r, g.m_NumClocks)) || r > g.baseClockCount) return false;
    }
    for (int32_t p = 0; p < g.m_NumPaths; ++p) {
        const ClockPath& path = g.paths[p];
        // A loop has no two end clocks to compare, so its clockA and clockB are not checked.
        if (path.stepCount < 0 || path.firstStep < 0 || int64_t{path.firstStep} + path.stepCount > g.m_NumSteps ||
            (path.isLoop != '1' && (!Within(path.clockA, g.m_NumClocks) || !Within(path.clockB, g.m_NumClocks))))
            return false;
    }
    for (int32_t s = 0; s < g.m_NumSteps; ++s)
        if (!Within(g.steps[s].edge, g.m_NumEdges)) return false;
    return true;
}

// ---- traversals ----

bool IsShift(int32_t kind) { return kind == VEK_CLOCK_SHIFT || kind == VEK_CLOCK_BACKSHIFT; }

// The factor an edge stands for; the shift kinds count as 1.
int64_t CountedFactor(const ClockEdge& e) { return IsShift(e.kind) ? 1 : e.factor; }

// The interval carried across edge e from clock `from` to the other clock.
Fraction Across(Fraction f, const ClockEdge& e, int32_t from) {
    // Going with a subSample edge lengthens the interval, going against it shortens it: factor 3
    // takes 1/10 to 3/10 and back to 3/30 = 1/10. superSample is the reverse, and a shift leaves
    // the interval as it is.
    const bool forward = from == e.from;
    if (e.kind == VEK_CLOCK_SUBSAMPLE) {
        int64_t& part = forward ? f.num : f.den;
        part = Times(part, e.factor);
    }
    if (e.kind == VEK_CLOCK_SUPERSAMPLE) {
        int64_t& part = forward ? f.den : f.num;
        part = Times(part, e.factor);
    }
    return Reduced(f);
}

// Depth-first from `start`: visit(clock, reachedFrom, edge) for every clock entered (edge -1 for the start).
// A clock is entered once per stamp; `pass(clock)` says whether the traversal goes on beyond a clock.
template <typename Visit, typename Pass>
void Traverse(ClockGraph& g, int32_t start, Visit visit, Pass pass) {
    struct Entry {
        int32_t clock, from, edge;
    };
    std::vector<Entry> stack{{start, -1, -1}};
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        ClockNode& node = g.nodes[entry.clock];
        // A clock can be pushed from several neighbours before it is first taken off; the later
        // entries are dropped here.
        if (node.visit == g.visit) continue;
        node.visit = g.visit;
        visit(entry.clock, entry.from, entry.edge);
        // Asked after visit, so a clock where the traversal stops has still been visited, and pass
        // sees what visit changed.
        if (!pass(entry.clock)) continue;
        // Pushes the last neighbour first, so that the first one in the adjacency list is taken
        // off first.
        for (int32_t k = node.adjacencyCount - 1; k >= 0; --k) {
            const int32_t a = node.adjacencyStart + k;
            const int32_t neighbour = g.adjNode[a], edge = g.adjEdge[a];
            if (neighbour >= 0 && edge >= 0 && g.nodes[neighbour].visit != g.visit)
                stack.push_back({neighbour, entry.clock, edge});
        }
    }
}

template <typename Visit>
void TraverseFromRoots(ClockGraph& g, Visit visit) {
    // One stamp for all roots: a clock reachable from two roots is visited once, in the group of
    // the earlier root.
    ++g.visit;
    for (int32_t i = 0; i < g.rootCount; ++i) {
        const int32_t root = g.rootClocks[i];
        if (root < 0 || root >= g.m_NumClocks) continue;
        Traverse(g, root, visit, [](int32_t) { return true; });
    }
}

// ---- 1. solver methods ----

void SettleSolverMethods(ClockGraph& g) {
    int32_t turned = 0;
    for (int32_t k = 0; k < g.solverNodeCount; ++k) {
        ClockNode& node = g.nodes[g.solverNodes[k]];
        if (node.hasSolver != '1') continue;
        // A solver clock without a method of its own turns into an inheriting one and no longer
        // counts as a solver below.
        if (node.solverMethod == VEK_SOLVER_NONE) {
            node.hasSolver = '0';
            node.mayInherit = '1';
            ++turned;
        } else if (node.solverMethod == VEK_SOLVER_INVALID) {
            Message(g, VEK_CLOCK_UNKNOWN_SOLVER) << "Unknown SolverMethod found!\n" << node.name
                                                 << "\n Using SolverMethod External \n";
        }
    }
    // With at most one solver clock left no two methods can conflict, so the inheriting clocks get
    // one method without any traversal.
    if (g.solverNodeCount - turned <= 1) {
        int32_t method = g.solverNodeCount > 0 ? g.nodes[g.solverNodes[0]].solverMethod : VEK_SOLVER_EXTERNAL;
        if (method < 0) method = VEK_SOLVER_EXTERNAL; // the only solver clock named none: External
        for (int32_t k = 0; k < g.inheritNodeCount; ++k) g.nodes[g.inheritNodes[k]].solverMethod = method;
        return;
    }
    for (int32_t k = 0; k < g.inheritNodeCount && g.status <= 2; ++k) {
        const int32_t start = g.inheritNodes[k];
        if (g.nodes[start].solverMethod >= 0) continue;
        int32_t found = VEK_SOLVER_NONE;
        ++g.visit;
        auto visit = [&](int32_t clock, int32_t, int32_t) {
            ClockNode& node = g.nodes[clock];
            if (node.hasSolver == '1') {
                if (found == VEK_SOLVER_NONE) {
                    found = node.solverMethod;
                } else if (node.solverMethod != found && g.status <= 2) {
                    Message(g, VEK_CLOCK_CONFLICTING_SOLVERS)
                        << "Conflicting SolverMethods found:\n" << SolverMethodText(found) << " and\n"
                        << SolverMethodText(node.solverMethod) << "\nfor partition\n" << node.name;
                }
            } else if (node.mayInherit == '1') {
                // found may still be none when this clock comes before the first solver clock; if
                // it is in inheritNodes it then gets a traversal of its own.
                node.solverMethod = found;
            }
        };
        // Solver clocks and clocks that may not inherit end the spread, so a method does not reach
        // past them.
        auto pass = [&](int32_t clock) {
            const ClockNode& node = g.nodes[clock];
            return node.hasSolver != '1' && node.mayInherit == '1';
        };
        Traverse(g, start, visit, pass);
        g.nodes[start].solverMethod = found == VEK_SOLVER_NONE ? VEK_SOLVER_EXTERNAL : found;
    }
}

// ---- 2. base clocks ----

bool QualifiesAsBase(const ClockGraph& g, const ClockNode& node) {
    // An intervalCounter of 0 means that the clock gives no interval; in the mode without
    // intervals that does not matter.
    return g.intervalMode == VEK_CLOCK_NO_INTERVALS || node.intervalCounter != 0.0;
}

void SetBaseInterval(const ClockGraph& g, ClockNode& node) {
    const bool counted = g.intervalMode == VEK_CLOCK_COUNTER_INTERVALS;
    // Counter intervals are taken as fractions: counter 2 with resolution 10 gives 2/10. The other
    // modes use 1/1, and SettleIntervals multiplies a real interval in at its end.
    node.numerator = counted ? WholeNumber(node.intervalCounter) : 1;
    node.denominator = counted ? node.resolution : 1;
}

void SettleBaseClocks(ClockGraph& g) {
    for (int32_t i = 0; i < g.rootCount; ++i) {
        // Group i owns baseClocks from first up to, but not including, end; the same value first
        // also names the clock the group starts from.
        const int32_t first = g.rootClocks[i], end = g.rootClocks[i + 1];
        if (first < 0) continue;
        int32_t chosen = -1;
        for (int32_t k = first; k < end && k < g.baseClockCount; ++k) {
            ClockNode& node = g.nodes[g.baseClocks[k]];
            if (!QualifiesAsBase(g, node)) continue;
            SetBaseInterval(g, node);
            // Remembers the first qualifying clock but goes on, since the remaining ones need
            // their fraction as well.
            if (chosen < 0) chosen = k;
        }
        if (chosen >= 0) {
            // Brings the chosen clock to the front of its group; for the group at position 0 this
            // is the entry SettleIntervals takes the real interval from.
            if (first < g.baseClockCount) std::swap(g.baseClocks[first], g.baseClocks[chosen]);
            continue;
        }
        Message(g, VEK_CLOCK_NO_BASE_CLOCK)
            << (g.baseClockCount != 0
                    ? "No base clock with intervalCounter != 0 found! Using default clock with intervalCounter = 1.0."
                    : "No base clock found! Using default clock with intervalCounter = 1.0.");
        ClockNode& root = g.nodes[first];
        if (g.baseClockCount != 0 && g.intervalMode != VEK_CLOCK_NO_INTERVALS) root.intervalCounter = 1.0;
        root.numerator = 1;
        root.denominator = 1;
    }
}

// ---- 3. factors of parallel operators ----

// Direction D, seen from the clock just entered: a subSample into it, a superSample or shift out of it.
bool InDirectionD(const ClockEdge& e, int32_t clock) {
    return e.kind == VEK_CLOCK_SUBSAMPLE ? e.to == clock : e.from == clock;
}

// has says that the chain holds an operator of this direction; a factor of 0 says that none of
// them is known yet.
struct Expected {
    bool has = false;
    int64_t factor = 0;
};

template <typename Each>
void ForChain(ClockGraph& g, int32_t head, Each each) {
    // The count bounds the walk, so links that close into a ring cannot keep it going for ever.
    int32_t guard = 0;
    for (int32_t e = head; e >= 0 && guard < g.m_NumEdges; e = g.edges[e].next, ++guard) each(e);
}

void SettleParallelChain(ClockGraph& g, int32_t clock, int32_t head) {
    // Collects the first known factor for each direction. Operators between the same two clocks
    // must give the same interval, so equal directions need equal factors, and opposite directions
    // agree when both factors are 1.
    Expected d, other;
    ForChain(g, head, [&](int32_t e) {
        Expected& x = InDirectionD(g.edges[e], clock) ? d : other;
        const int64_t f = CountedFactor(g.edges[e]);
        if (!x.has) x = {true, 0};
        if (x.factor == 0 && f != 0) x.factor = f;
    });
    // With operators both ways, an unknown direction is taken as 1 here; bothPositive then sets
    // both to 1, and a known factor of 2 in either direction is reported as a conflict.
    if (d.has && d.factor == 0 && other.has) d.factor = 1;
    if (other.has && other.factor == 0 && d.has) other.factor = 1;
    const bool bothPositive = d.factor > 0 && other.factor > 0;
    const bool nonePositive = !(d.factor > 0) && !(other.factor > 0);
    // If no factor is positive, the head's flag decides: '0' sets it to 1, otherwise an unknown
    // one stays 0 for SettlePaths to solve.
    if (bothPositive || (nonePositive && g.edges[head].flag == '0')) d.factor = other.factor = 1;
    ForChain(g, head, [&](int32_t e) {
        ClockEdge& edge = g.edges[e];
        const int64_t expected = InDirectionD(edge, clock) ? d.factor : other.factor;
        const int64_t f = CountedFactor(edge);
        if (f == 0) {
            edge.factor = Narrow(expected);
        } else if (f != expected) {
            Message(g, VEK_CLOCK_CONFLICTING_FACTORS)
                << "Conflicting Sub-clock conversion operators found:\n The operator " << edge.name
                << " has a factor of " << f << ". Expected was " << expected << "!";
        }
    });
}

void SettleParallelOperators(ClockGraph& g) {
    TraverseFromRoots(g, [&](int32_t clock, int32_t from, int32_t edge) {
        if (from >= 0) SettleParallelChain(g, clock, edge);
    });
}

// ---- 4. paths ----

// How a step changes an interval: true when its factor multiplies the numerator.
bool MultipliesNumerator(const ClockGraph& g, const ClockPathStep& step) {
    const ClockEdge& e = g.edges[step.edge];
    const bool forward = step.direction == '1';
    return e.kind == VEK_CLOCK_SUBSAMPLE ? forward : !forward;
}

Fraction AlongStep(const ClockGraph& g, Fraction f, const ClockPathStep& step, bool reverse) {
    const ClockEdge& e = g.edges[step.edge];
    if (IsShift(e.kind)) return f;
    // reverse swaps the part that is multiplied, which walks the path backwards: a forward
    // subSample by 2 takes 1/10 to 1/5, and reversed takes 1/5 back to 1/10.
    const bool numerator = MultipliesNumerator(g, step) != reverse;
    int64_t& part = numerator ? f.num : f.den;
    part = Times(part, e.factor);
    return Reduced(f);
}

// A factor of 0 marks an operator whose factor is to be inferred; shifts count as 1 and so are
// known.
bool StepKnown(const ClockGraph& g, const ClockPathStep& step) { return CountedFactor(g.edges[step.edge]) != 0; }

// Products of the path's known conversions (both directions, also per step) and its number of unknown steps.
void FormProducts(ClockGraph& g, ClockPath& path) {
    Fraction product;
    path.unknownCount = 0;
    for (int32_t k = 0; k < path.stepCount; ++k) {
        ClockPathStep& step = g.steps[path.firstStep + k];
        step.factorKnown = StepKnown(g, step) ? '1' : '0';
        if (step.factorKnown == '1')
            product = AlongStep(g, product, step, false);
        else
            ++path.unknownCount;
        // Holds the product up to and including this step: a subSample by 2 and then a superSample
        // by 3, both walked forward, give 2/1 and 2/3, with 3/2 as the backward value of the
        // second.
        step.forward = Stored(product);
        step.backward = {step.forward.denominator, step.forward.numerator};
    }
    path.forward = Stored(product);
    path.backward = {path.forward.denominator, path.forward.numerator};
}

Fraction IntervalOf(const ClockNode& node) { return {WholeNumber(node.intervalCounter), node.resolution}; }

// A received interval also becomes the clock's fraction, so that the later phases see it.
void StoreInterval(const ClockGraph& g, ClockNode& node, Fraction f) {
    node.intervalCounter = static_cast<double>(Narrow(f.num));
    node.resolution = Narrow(f.den);
    if (g.intervalMode == VEK_CLOCK_COUNTER_INTERVALS) SetBaseInterval(g, node);
}

// A base clock of the path that lacks an interval receives the other's, carried along the path.
void TransferInterval(ClockGraph& g, const ClockPath& path) {
    ClockNode& a = g.nodes[path.clockA];
    ClockNode& b = g.nodes[path.clockB];
    if (a.intervalCounter == 0.0) {
        Fraction f = IntervalOf(b);
        // From clockB to clockA: the steps run last to first, each reversed.
        for (int32_t k = path.stepCount - 1; k >= 0; --k) f = AlongStep(g, f, g.steps[path.firstStep + k], true);
        StoreInterval(g, a, f);
    } else if (b.intervalCounter == 0.0 || a.resolution == 0 || b.resolution == 0) {
        Fraction f = IntervalOf(a);
        for (int32_t k = 0; k < path.stepCount; ++k) f = AlongStep(g, f, g.steps[path.firstStep + k], false);
        StoreInterval(g, b, f);
    }
}

void TestPath(ClockGraph& g, ClockPath& path) {
    // Set before the outcome is known, so SettlePaths tests a path once and does not repeat its
    // report.
    path.done = '1';
    const bool loop = path.isLoop == '1';
    // Has to come before the comparison: a path with an interval at one end first gets one at the
    // other.
    if (!loop) TransferInterval(g, path);
    // A loop starts at 1/1 and has to come back to 1/1, since it ends at the clock where it began.
    Fraction f = loop ? Fraction{} : IntervalOf(g.nodes[path.clockA]);
    for (int32_t k = 0; k < path.stepCount; ++k) f = AlongStep(g, f, g.steps[path.firstStep + k], false);
    const Fraction expected = loop ? Fraction{} : IntervalOf(g.nodes[path.clockB]);
    if (f.num == expected.num && f.den == expected.den) return;
    if (loop) {
        Message message(g, VEK_CLOCK_INCONSISTENT_LOOP);
        message << "The following Sub-clock conversion operators create an inconsistent loop:\n";
        for (int32_t k = 0; k < path.stepCount; ++k)
            message << g.edges[g.steps[path.firstStep + k].edge].name << "\n";
    } else {
        Message(g, VEK_CLOCK_INCONSISTENT_BASE_CLOCKS) << "The two base clocks:\n" << g.nodes[path.clockA].name
                                                       << "\n" << g.nodes[path.clockB].name << "\n are inconsistent!";
    }
}

// Sets an inferred factor on an edge and the parallel edges of its chain.
void SetChainFactor(ClockGraph& g, int32_t edgeIndex, int64_t factor) {
    ForChain(g, edgeIndex, [&](int32_t e) {
        ClockEdge& edge = g.edges[e];
        if (IsShift(edge.kind)) {
            // A parallel shift stands for factor 1; anything else contradicts it.
            if (factor != 1)
                Message(g, VEK_CLOCK_CONFLICTING_FACTORS)
                    << "Conflicting Sub-clock conversion operators found:\n The operator " << edge.name
                    << " has a factor of " << int64_t{1} << ". Expected was " << factor << "!";
            // Leaves the lambda for this edge; ForChain goes on with the next.
            return;
        }
        edge.factor = Narrow(factor);
    });
}

// Solves the one unknown factor of a path; true when a factor was set.
bool SolveUnknown(ClockGraph& g, ClockPath& path) {
    // The caller makes sure that exactly one step is unknown, so path.forward is the product of
    // all the others.
    int32_t unknown = -1;
    for (int32_t k = 0; k < path.stepCount && unknown < 0; ++k)
        if (!StepKnown(g, g.steps[path.firstStep + k])) unknown = path.firstStep + k;
    if (unknown < 0) return false;
    Fraction start, target;
    if (path.isLoop != '1') {
        start = IntervalOf(g.nodes[path.clockA]);
        target = IntervalOf(g.nodes[path.clockB]);
        // Without an interval at both ends the factor cannot be computed; it stays 0 and
        // SettlePaths may report the system as underdetermined.
        if (start.num == 0 || start.den == 0 || target.num == 0 || target.den == 0) return false; // no intervals
    }
    // start · product · f^(±1) = target
    const Fraction product{path.forward.numerator, path.forward.denominator};
    // First target / start, then divided by the known product. Start 1/10, target 3/5 and product
    // 2/1 give 30/5 = 6/1 and then 3/1, so a forward subSample needs factor 3.
    Fraction ratio = Reduced({Times(target.num, start.den), Times(target.den, start.num)});
    ratio = Reduced({Times(ratio.num, product.den), Times(ratio.den, product.num)});
    // The ratio so far multiplies the interval. If the unknown factor divides it, the factor is
    // the inverse.
    if (!MultipliesNumerator(g, g.steps[unknown])) std::swap(ratio.num, ratio.den);
    if (ratio.den < 0) ratio = {-ratio.num, -ratio.den};
    const ClockEdge& edge = g.edges[g.steps[unknown].edge];
    // A factor below 1 would mean the opposite conversion: 1/3 for a subSample is a superSample by
    // 3.
    if (ratio.num < ratio.den) {
        Message(g, VEK_CLOCK_INVERTED_OPERATOR)
            << "Conflicting Sub-clock conversion operators found:\n The operator" << edge.name
            << " seems inverted. Try to replace the Sub-clock conversion operator with "
            << (edge.kind == VEK_CLOCK_SUPERSAMPLE ? "subSample!" : "superSample!");
        return false;
    }
    if (ratio.num % ratio.den != 0) {
        Message(g, VEK_CLOCK_NONINTEGER_FACTOR, kNonintegerMessageLimit)
            << "Conflicting Sub-clock conversion operators found:\n The operator" << edge.name
            << " requires a noninteger factor of " << ratio.num << "/" << ratio.den;
        return false;
    }
    // The ratio is reduced and divisible, so this is a whole number of at least 1; the operator
    // then no longer counts as unknown.
    SetChainFactor(g, g.steps[unknown].edge, ratio.num / ratio.den);
    return true;
}

void SettlePaths(ClockGraph& g) {
    for (int32_t p = 0; p < g.m_NumPaths; ++p) {
        ClockPath& path = g.paths[p];
        path.done = '0';
        FormProducts(g, path);
    }
    // Fully known paths come first, because TransferInterval fills in intervals that the paths
    // with an unknown factor then need.
    for (int32_t p = 0; p < g.m_NumPaths && g.status <= 2; ++p)
        if (g.paths[p].unknownCount == 0) TestPath(g, g.paths[p]);
    bool changed = true;
    // Repeats until a round solves nothing. Each success turns a factor from 0 into at least 1, so
    // the loop ends.
    while (changed && g.status <= 2) {
        changed = false;
        for (int32_t p = 0; p < g.m_NumPaths && g.status <= 2; ++p) {
            ClockPath& path = g.paths[p];
            if (path.unknownCount != 1 || !SolveUnknown(g, path)) continue;
            changed = true;
            // The new factor can lie on several paths: the untested ones, including this one, get
            // new products and unknown counts, and those now fully known are tested.
            for (int32_t q = 0; q < g.m_NumPaths && g.status <= 2; ++q) {
                ClockPath& other = g.paths[q];
                if (other.done == '1') continue;
                FormProducts(g, other);
                if (other.unknownCount == 0) TestPath(g, other);
            }
        }
    }
    if (g.status > 2) return;
    for (int32_t p = 0; p < g.m_NumPaths; ++p)
        if (g.paths[p].unknownCount > 0) {
            Message(g, VEK_CLOCK_UNDERDETERMINED)
                << "Unknown factor. Clock inference was unable to infer all factors, as the system is "
                   "underdetermined!\n";
            return;
        }
}

// ---- 5. intervals ----

bool ShiftEdge(const ClockGraph& g, int32_t edge) { return edge >= 0 && IsShift(g.edges[edge].kind); }

// For a shift, factor is the resolution of shiftCounter: 4 of 6 becomes 2 of 3, and 0 of 6 becomes
// 0 of 1.
void ReduceShift(ClockEdge& e) {
    const int64_t gcd = Gcd(e.shiftCounter, e.factor);
    if (gcd > 1) {
        e.shiftCounter = Narrow(e.shiftCounter / gcd);
        e.factor = Narrow(e.factor / gcd);
    }
}

// A shift whose counter is not a multiple of its resolution moves the clock between base ticks.
bool FractionalShift(const ClockEdge& e) { return e.factor > 0 && e.shiftCounter % e.factor != 0; }

// Least common multiple; a zero (an undefined denominator) is left out.
int64_t Lcm(int64_t a, int64_t b) {
    if (a == 0 || b == 0) return a == 0 ? b : a;
    const int64_t g = Gcd(a, b);
    // Divides before multiplying to keep the product small: 6 and 4 give 6 / 2 * 4 = 12.
    const int64_t lcm = Times(a / g, b);
    return lcm < 0 ? -lcm : lcm;
}

void SettleIntervals(ClockGraph& g) {
    TraverseFromRoots(g, [&](int32_t clock, int32_t from, int32_t edge) {
        ClockNode& node = g.nodes[clock];
        // Clocks marked as having an interval keep their own fraction; the others take that of the
        // clock they were entered from, which was visited before them.
        if (from < 0 || node.hasInterval == '1') return;
        const ClockNode& source = g.nodes[from];
        const Fraction f = Across({source.numerator, source.denominator}, g.edges[edge], from);
        node.numerator = Narrow(f.num);
        node.denominator = Narrow(f.den);
    });
    int64_t lcm = g.lcmDenominator;
    TraverseFromRoots(g, [&](int32_t clock, int32_t, int32_t edge) {
        int64_t d = g.nodes[clock].denominator;
        if (ShiftEdge(g, edge)) {
            ClockEdge& e = g.edges[edge];
            ReduceShift(e);
            // A fractional shift needs a finer grid: a clock with denominator 10 shifted by 1/3
            // asks for 30.
            if (FractionalShift(e)) d = Times(d, e.factor);
        }
        lcm = Lcm(lcm, d);
    });
    g.lcmDenominator = Narrow(lcm);
    TraverseFromRoots(g, [&](int32_t clock, int32_t, int32_t edge) {
        ClockNode& node = g.nodes[clock];
        if (node.denominator == 0) return;
        // Brings the fractions to the common denominator: with 30, 1/10 becomes 3/30. The shift is
        // widened by the same number, 1/3 to 3/9, so its value does not change.
        const int64_t quotient = lcm / node.denominator;
        node.numerator = Narrow(Times(node.numerator, quotient));
        node.denominator = g.lcmDenominator;
        if (ShiftEdge(g, edge)) {
            ClockEdge& e = g.edges[edge];
            e.shiftCounter = Narrow(Times(e.shiftCounter, quotient));
            e.factor = Narrow(Times(e.factor, quotient));
        }
    });
    bool first = true;
    int64_t gcd = g.gcdNumerator;
    TraverseFromRoots(g, [&](int32_t clock, int32_t, int32_t edge) {
        int64_t term = g.nodes[clock].numerator;
        if (ShiftEdge(g, edge) && FractionalShift(g.edges[edge])) {
            const ClockEdge& e = g.edges[edge];
            const int64_t c = Gcd(e.shiftCounter, e.factor);
            // The shifted clock contributes the remainder of its shift instead of its numerator:
            // 3/9 reduces to 1/3 and gives 1, so with a source numerator of 3 the common divisor
            // becomes 1.
            term = (e.shiftCounter / c) % (e.factor / c);
        }
        gcd = first ? term : Gcd(gcd, term);
        first = false;
    });
    g.gcdNumerator = Narrow(gcd);
    if (g.intervalMode == VEK_CLOCK_NO_INTERVALS || g.lcmDenominator == 0) return;
    // In the example this is 1/30, the longest interval that fits both the clock ticks and the
    // shift.
    g.baseInterval = static_cast<double>(g.gcdNumerator) / static_cast<double>(g.lcmDenominator);
    // In this mode the fractions are relative to a base interval of 1/1, so the real interval is
    // multiplied in last.
    if (g.intervalMode == VEK_CLOCK_REAL_INTERVALS && g.baseClockCount > 0)
        g.baseInterval *= g.nodes[g.baseClocks[0]].intervalCounter;
}

// ---- 6.-8. ticks and offsets ----

void SettleTicks(ClockGraph& g) {
    // Base ticks per tick of the clock: 3/30 on a base interval of 1/30 gives 3. A divisor of 0
    // gives 0 for each clock.
    for (int32_t i = 0; i < g.m_NumClocks; ++i)
        g.nodes[i].tickFactor = g.gcdNumerator != 0 ? Narrow(int64_t{g.nodes[i].numerator} / g.gcdNumerator) : 0;
}

// Carries the shift of each clock on from the clock it was entered from, counted in base ticks, so
// it needs the tick factors settled. The clocks that groups start from keep their shiftOffset.
void SettleOffsets(ClockGraph& g) {
    TraverseFromRoots(g, [&](int32_t clock, int32_t from, int32_t edgeIndex) {
        if (from < 0) return;
        ClockNode& node = g.nodes[clock];
        const ClockNode& source = g.nodes[from];
        const ClockEdge& e = g.edges[edgeIndex];
        int64_t offset = source.shiftOffset;
        if (IsShift(e.kind) && e.factor != 0) {
            // A shift of 1/3 on a clock with tickFactor 3 is 1 base tick; multiplying first keeps
            // the division exact there.
            const int64_t term = int64_t{e.shiftCounter} * node.tickFactor / e.factor;
            // Walking with a shift or against a backShift moves the clock later; the other two
            // cases move it earlier.
            const bool adds = (e.kind == VEK_CLOCK_SHIFT && from == e.from) ||
                              (e.kind == VEK_CLOCK_BACKSHIFT && from == e.to);
            offset += adds ? term : -term;
        }
        node.shiftOffset = Narrow(offset);
        if (offset < 0 && g.status <= 2)
            Message(g, VEK_CLOCK_TICKS_BEFORE_BASE)
                << "Invalid backShift operator:\n The operator" << e.name
                << " would create a Sub-clock partition that ticks before the first tick of the base partition.";
    });
    for (int32_t i = 0; i < g.m_NumClocks; ++i)
        g.nodes[i].offsetTick = Narrow(int64_t{g.nodes[i].tickFactor} - g.nodes[i].shiftOffset);
}

template <typename T>
bool CopyArray(T*& target, const T* source, int32_t count) {
    target = nullptr;
    if (count <= 0) return true;
    target = static_cast<T*>(calloc(static_cast<size_t>(count), sizeof(T)));
    if (!target) return false;
    if (source) memcpy(target, source, static_cast<size_t>(count) * sizeof(T));
    return true;
}

} // namespace

extern "C" {

int32_t ClockGraphsCreate(ModelContext* sd, ModelAllocator allocator) {
    const int32_t partitions = sd->size.clockedPartitions;
    if (partitions <= 0) {
        sd->clockGraphs = nullptr;
        return 1;
    }
    sd->clockGraphs = static_cast<ClockGraph*>(allocator(static_cast<size_t>(partitions), sizeof(ClockGraph)));
    // The function returns 1 on each path; a failed allocation shows as a null clockGraphs.
    if (!sd->clockGraphs) return 1;
    const ClockPartitionCounts& c = sd->clockCounts;
    for (int32_t p = 0; p < partitions; ++p) {
        ClockGraph& g = sd->clockGraphs[p];
        auto count = [p](const int32_t* counts) { return counts ? counts[p] : 0; };
        g.m_NumClocks = count(c.clocks);
        g.m_NumEdges = count(c.edges);
        g.adjacencyCount = count(c.adjacency);
        g.rootCount = count(c.roots);
        g.baseClockCount = count(c.baseClocks);
        g.solverNodeCount = count(c.solverNodes);
        g.inheritNodeCount = count(c.inheritNodes);
        g.m_NumPaths = count(c.paths);
        g.m_NumSteps = count(c.steps);
        AllocateArrays(g, allocator);
    }
    return 1;
}

void ClockGraphsFree(ModelContext* sd, ClockRelease release) {
    ClockPartitionCounts& c = sd->clockCounts;
    for (int32_t** counts : {&c.clocks, &c.edges, &c.adjacency, &c.roots, &c.baseClocks, &c.solverNodes,
                             &c.inheritNodes, &c.paths, &c.steps}) {
        if (*counts) release(*counts);
        *counts = nullptr;
    }
    if (sd->clockGraphs) {
        // The arrays of the graphs go before the graphs themselves, and the partition count is
        // reset after this loop has used it. release has to fit the allocator given to
        // ClockGraphsCreate.
        for (int32_t p = 0; p < sd->size.clockedPartitions; ++p) ReleaseArrays(sd->clockGraphs[p], release);
        release(sd->clockGraphs);
    }
    sd->clockGraphs = nullptr;
    sd->size.clockedPartitions = 0;
}

int32_t ClockInferenceInit(ClockGraph* graph, int32_t intervalMode, double baseInterval) {
    graph->baseInterval = baseInterval;
    graph->visit = 0;
    graph->status = VEK_CLOCK_CONSISTENT;
    graph->lcmDenominator = 1;
    graph->gcdNumerator = -1;
    graph->intervalMode = intervalMode;
    if (!graph->message) graph->message = static_cast<char*>(calloc(VEK_CLOCK_MESSAGE_CAPACITY, 1));
    if (!graph->message) return -1;
    graph->message[0] = '\0';
    return 0;
}

int32_t ClockGraphSetNode(ClockGraph* graph, int32_t i, int32_t adjacencyStart, int32_t adjacencyCount,
                          double intervalCounter, int32_t resolution, int32_t numerator, int32_t denominator,
                          int32_t solverMethod, char hasInterval, char mayInherit, char hasSolver, const char* name) {
    if (!graph->nodes || !Within(i, graph->m_NumClocks)) return -1;
    ClockNode& node = graph->nodes[i];
    // Frees the name of an earlier call, so the node array has to start zero-filled.
    free(node.name);
    node = ClockNode{};
    node.index = i;
    node.adjacencyStart = adjacencyStart;
    node.adjacencyCount = adjacencyCount;
    // Stamps start at 1 after ClockInferenceInit, so -1 marks a clock that no traversal has
    // entered.
    node.visit = -1;
    node.hasInterval = hasInterval;
    node.mayInherit = mayInherit;
    node.hasSolver = hasSolver;
    node.name = CopiedName(name);
    // The callee takes numerator and denominator before resolution, unlike the order here. The two
    // zeros are offsetTick and tickFactor, which the last phases compute.
    return ClockGraphSetNodeInterval(graph, i, intervalCounter, numerator, denominator, resolution, 0, 0,
                                     solverMethod);
}

int32_t ClockGraphSetEdge(ClockGraph* graph, int32_t from, int32_t to, int32_t e, int32_t positionAtFrom,
                          int32_t positionAtTo, int32_t kind, int32_t factor, int32_t shiftCounter, char chainFlag,
                          int32_t previousEdge, char flag, const char* name) {
    if (!graph->edges || !Within(e, graph->m_NumEdges) || !Within(from, graph->m_NumClocks) ||
        !Within(to, graph->m_NumClocks))
        return -1;
    // Checks just the positions that will be written: the previous edge for a chained operator,
    // the two adjacency slots otherwise.
    if (chainFlag == '1' ? !Within(previousEdge, graph->m_NumEdges)
                         : !Within(positionAtFrom, graph->adjacencyCount) || !Within(positionAtTo, graph->adjacencyCount))
        return -1;
    ClockEdge& edge = graph->edges[e];
    free(edge.name);
    edge = ClockEdge{from, to, -1, factor, shiftCounter, kind, flag, CopiedName(name)};
    if (chainFlag == '1') {
        // A parallel operator hangs on its predecessor and gets no adjacency slot. The predecessor
        // has to be set first, because setting it later resets its next to -1.
        graph->edges[previousEdge].next = e;
    } else {
        graph->adjNode[positionAtFrom] = to;
        graph->adjEdge[positionAtFrom] = e;
        graph->adjNode[positionAtTo] = from;
        graph->adjEdge[positionAtTo] = e;
    }
    return 0;
}

int32_t ClockGraphSetNodeInterval(ClockGraph* graph, int32_t i, double intervalCounter, int32_t numerator,
                                  int32_t denominator, int32_t resolution, int32_t offsetTick, int32_t tickFactor,
                                  int32_t solverMethod) {
    if (!graph->nodes || !Within(i, graph->m_NumClocks)) return -1; // nodeIndex < graph->m_NumClocks
    ClockNode& node = graph->nodes[i];
    node.intervalCounter = intervalCounter;
    node.numerator = numerator;
    node.denominator = denominator;
    node.resolution = resolution;
    node.offsetTick = offsetTick;
    node.tickFactor = tickFactor;
    node.solverMethod = solverMethod;
    return 0;
}

int32_t ClockGraphSetEdgeFactors(ClockGraph* graph, int32_t e, int32_t factor, int32_t shiftCounter) {
    if (!graph->edges || !Within(e, graph->m_NumEdges)) return -1; // edgeIndex < graph->m_NumEdges
    graph->edges[e].factor = factor;
    graph->edges[e].shiftCounter = shiftCounter;
    return 0;
}

int32_t ClockGraphSetPath(ClockGraph* graph, int32_t p, const ClockPath* path) {
    if (!graph->paths || !path || !Within(p, graph->m_NumPaths)) return -1; // pathIndex < graph->m_NumPaths
    graph->paths[p] = *path;
    return 0;
}

int32_t ClockGraphSetStep(ClockGraph* graph, int32_t s, const ClockPathStep* step) {
    if (!graph->steps || !step || !Within(s, graph->m_NumSteps)) return -1; // stepIndex < graph->m_NumSteps
    graph->steps[s] = *step;
    return 0;
}

// Overwrites the array pointers without releasing them, so a filled graph has to be destroyed
// first.
int32_t ClockGraphFromDescription(ClockGraph* graph, const ClockGraphDescription* d) {
    if (!graph->message) graph->message = static_cast<char*>(calloc(VEK_CLOCK_MESSAGE_CAPACITY, 1));
    graph->m_NumClocks = d->clocks;
    graph->m_NumEdges = d->edges;
    graph->adjacencyCount = d->adjacency;
    graph->rootCount = d->roots;
    graph->baseClockCount = d->baseClocks;
    graph->solverNodeCount = d->solverNodes;
    graph->inheritNodeCount = d->inheritNodes;
    graph->m_NumPaths = d->paths;
    graph->m_NumSteps = d->steps;
    const struct {
        bool copied;
        const char* what;
    } parts[] = {
        {CopyArray(graph->nodes, d->nodeArray, d->clocks), "nodes"},
        {CopyArray(graph->edges, d->edgeArray, d->edges), "edges"},
        {CopyArray(graph->adjNode, d->adjNode, d->adjacency), "child nodes"},
        {CopyArray(graph->adjEdge, d->adjEdge, d->adjacency), "child edges"},
        {CopyArray(graph->baseClocks, d->baseClockArray, d->baseClocks), "base clocks"},
        {CopyArray(graph->rootClocks, d->rootClockArray, d->roots + 1), "root clocks"},
        {CopyArray(graph->solverNodes, d->solverNodeArray, d->solverNodes), "solver methods"},
        {CopyArray(graph->inheritNodes, d->inheritNodeArray, d->inheritNodes), "subClock partitions with solvers"},
        {CopyArray(graph->paths, d->pathArray, d->paths), "cycles"},
        {CopyArray(graph->steps, d->stepArray, d->steps), "steps"},
    };
    // The names belong to the graph: copy them, so that destruction never frees the caller's texts.
    for (int32_t i = 0; graph->nodes && i < d->clocks; ++i) graph->nodes[i].name = CopiedName(graph->nodes[i].name);
    for (int32_t e = 0; graph->edges && e < d->edges; ++e) graph->edges[e].name = CopiedName(graph->edges[e].name);
    // The copies are all attempted before failures are reported, and each report replaces the one
    // before, so the last failed part is the one named.
    for (const auto& part : parts)
        if (!part.copied) {
            Message(*graph, VEK_CLOCK_ALLOCATION_FAILED)
                << "ERROR [ClockInference]: memory allocation for " << part.what << " failed.\n";
        }
    return graph->status;
}

// Fits graphs from ClockGraphFromDescription, whose arrays come from calloc; graphs from
// ClockGraphsCreate go back through ClockGraphsFree with their own release function.
void ClockGraphDestroy(ClockGraph* graph) { ReleaseArrays(*graph, free); }

const char* ClockGraphMessage(const ClockGraph* graph) { return graph->message ? graph->message : ""; }

int32_t SolverMethodFromName(const char* name) {
    // No name and an unknown name differ: the first gives VEK_SOLVER_NONE, which lets the clock
    // inherit, the second VEK_SOLVER_EXTERNAL.
    if (!name || name[0] == '\0') return VEK_SOLVER_NONE;
    for (int32_t i = 0; i < VEK_SOLVER_INVALID; ++i)
        if (kSolverMethods[i].name && strcmp(kSolverMethods[i].name, name) == 0) return i;
    return VEK_SOLVER_EXTERNAL;
}

const char* SolverMethodText(int32_t method) {
    return method >= 0 && method <= VEK_SOLVER_INVALID ? kSolverMethods[method].text
                                                       : kSolverMethods[VEK_SOLVER_INVALID].text;
}

int32_t RunClockInference(ClockGraph* graph) {
    ClockGraph& g = *graph;
    if (!g.message && ClockInferenceInit(graph, g.intervalMode, g.baseInterval) != 0) return g.status;
    if (!GraphValid(g)) {
        Message(g, VEK_CLOCK_MALFORMED_GRAPH) << "ERROR [ClockInference]: the clock graph refers to a clock, edge or "
                                                 "step that does not exist.\n";
        return g.status;
    }
    using Phase = void (*)(ClockGraph&);
    // The order is needed: paths use the base intervals and the settled chains, intervals use the
    // factors found on the paths, ticks need the common denominator and divisor, and offsets need
    // the ticks.
    for (Phase phase : {SettleSolverMethods, SettleBaseClocks, SettleParallelOperators, SettlePaths, SettleIntervals,
                        SettleTicks, SettleOffsets}) {
        if (g.status > 2) break;
        phase(g);
    }
    return g.status;
}

} // extern "C"
