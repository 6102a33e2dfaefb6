// The plant's 265 table blocks written out twice, independently of the library's table: once as the blocks
// are laid out in the vector (by value reference), once as they are named in the failure texts (by check
// number). Each expands to one row per block.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "model_positions.h"

namespace reference {

// Holds the expected table blocks in two hand-written listings that can be checked against each
// other and against the library. Both describe groups of blocks in compact form, built with run,
// join and slices, and expand them to one Block per table identifier. One listing numbers value
// references consecutively and spells out check numbers; the other numbers checks consecutively
// and spells out value references. Both return their blocks in ascending value reference order, so
// callers can compare them index by index. A slip in one listing shows up as a difference from the
// other.
struct Block {
    int valueReference;
    int table;
    int check;
    std::string path;  // below the plant's instance path
    // Compares all four members, so two blocks match only if reference, table, check number and
    // path agree.
    bool operator==(const Block&) const = default;

    // Wraps the plain number in the type that the accessors for reals take.
    RealReference tableId() const { return RealReference{valueReference}; }
};

// Ends with a dot, so a block's path can be appended directly.
inline const std::string kInstancePath = "Main.TransMission.dct_ds.ruv_esk.";

// Turns clutch1.combiTable1Ds1 into
// Main.TransMission.dct_ds.ruv_esk.clutch1.combiTable1Ds1.tableID, the reverse of cutting prefix
// and suffix off a library name.
inline std::string fullName(const Block& b) { return kInstancePath + b.path + ".tableID"; }

// Both ends are included: run(15, 17) gives 15, 16, 17. If first is greater than last the result
// is empty.
inline std::vector<int> run(int first, int last) {
    std::vector<int> values;
    for (int k = first; k <= last; ++k) values.push_back(k);
    return values;
}

// Appends the parts in the order given, for rows whose numbers are not one unbroken sequence:
// join({run(65, 69), {64}}) gives 65, 66, 67, 68, 69, 64. A part written {64} is a list with the
// single element 64, not 64 zeros.
inline std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The six blocks of one three-dimensional table, numbered from 1. A non-empty prefix has to bring
// its own dot: slices("synchronizer.") starts with synchronizer.combiTable3D1.combiTable2D1[1].
inline std::vector<std::string> slices(const std::string& prefix) {
    std::vector<std::string> blocks;
    for (int k = 1; k <= 6; ++k) blocks.push_back(prefix + "combiTable3D1.combiTable2D1[" + std::to_string(k) + "]");
    return blocks;
}

// The order inside these lists is significant, because table and check numbers are matched to the
// names by position. For a bearing with tables {1, 4, 5}, table 1 belongs to combiTable1Ds2. The
// names are also in byte order, so that consecutive check numbers fit them.
inline const std::vector<std::string> kBearing{"combiTable1Ds2", "combiTable2D1", "combiTable2D2"};
inline const std::vector<std::string> kGear{"combiTable1D_Ka", "combiTable1D_Kr", "combiTable1D_Kt"};
// Also used for the seal rings, which have the same two blocks.
inline const std::vector<std::string> kStirring{"combiTable1Ds2", "combiTable2D1"};

// By value reference: components x blocks run through consecutive value references; per component the
// table numbers and check numbers of its blocks.
struct IndexGroup {
    // Reference of the first component's first block. The others follow without a gap, with the
    // blocks running fastest; tables and checks are indexed by component first and block second.
    int firstValueReference;
    std::vector<std::string> components;
    std::vector<std::string> blocks;
    std::vector<std::vector<int>> tables;
    std::vector<std::vector<int>> checks;
};

// Expands the groups in the order written, without sorting. For the group at 575, component 1 and
// block 2 give reference 575 + 3 + 2 = 580, table 7 and check number 20, which is
// bRG_Angular2.combiTable2D2.
inline std::vector<Block> byValueReference() {
    const std::vector<std::string> upper{"gear_Subsystem3", "gear_Subsystem6", "gear_Subsystem7", "gear_Subsystem8"};
    const std::vector<std::string> lower{"gear_Subsystem_Lower1", "gear_Subsystem_Lower2", "gear_Subsystem_Lower4",
                                         "gear_Subsystem_Lower5"};
    // The last group runs through the upper gears and then the lower ones: 8 gears with 6 slices
    // each take references 788 to 835.
    std::vector<std::string> allGears = upper;
    allGears.insert(allGears.end(), lower.begin(), lower.end());
    // Each group has to start where the previous one ends, as 575 plus 2 components of 3 blocks
    // gives 581. Together they cover 571 to 835, which is 265 references. A gap, an overlap or a
    // reordered group would break the ascending order that the comparison by index depends on.
    const std::vector<IndexGroup> groups{
        {571, {"clutch1", "clutch2"}, {"combiTable1Ds1"}, {{1}, {1}}, {{63}, {64}}},
        {573, {"Stirring3DCL1", "Stirring3DCL2"}, {"combiTable1Ds2"}, {{1}, {1}}, {{1}, {8}}},
        {575, {"bRG_Angular1", "bRG_Angular2"}, kBearing, {{1, 4, 5}, {1, 6, 7}}, {run(15, 17), run(18, 20)}},
        {581,
         {"bRG_Taper1", "bRG_Taper2", "bRG_Taper3", "bRG_Taper4", "bRG_Taper5", "bRG_Taper6"},
         kBearing,
         {{1, 18, 19}, {1, 20, 21}, {1, 22, 23}, {1, 24, 25}, {1, 26, 27}, {1, 28, 29}},
         {run(36, 38), run(39, 41), run(42, 44), run(45, 47), run(48, 50), run(51, 53)}},
        {599,
         {"gear_wLoss10", "gear_wLoss11", "gear_wLoss9"},
         kGear,
         {run(36, 38), run(39, 41), run(42, 44)},
         {run(225, 227), run(234, 236), run(243, 245)}},
        {608,
         {"oilSeal1", "oilSeal2", "oilSeal3"},
         {"combiTable1Ds1", "combiTable1Ds2"},
         {{2, 1}, {2, 1}, {2, 1}},
         {{252, 253}, {254, 255}, {256, 257}}},
        {614, {"sealRing1", "sealRing2"}, kStirring, {{1, 3}, {1, 3}}, {{258, 259}, {260, 261}}},
        {618, {"stirringDF", "stirringIP1"}, kStirring, {{1, 45}, {1, 46}}, {{262, 263}, {264, 265}}},
        {622,
         {"bRG_RadialNeedle1", "bRG_RadialNeedle6", "bRG_RadialNeedle7", "bRG_RadialNeedle8", "bRG_RadialNeedle9"},
         kBearing,
         {{1, 8, 9}, {1, 10, 11}, {1, 12, 13}, {1, 14, 15}, {1, 16, 17}},
         {run(21, 23), run(24, 26), run(27, 29), run(30, 32), run(33, 35)}},
        {637,
         {"bRG_ThrustNeedle1", "bRG_ThrustNeedle2", "bRG_ThrustNeedle3"},
         kBearing,
         {{1, 30, 31}, {1, 32, 33}, {1, 34, 35}},
         {run(54, 56), run(57, 59), run(60, 62)}},
        {646, {"Stirring3DCL1", "Stirring3DCL2"}, slices(""), {run(47, 52), run(53, 58)}, {run(2, 7), run(9, 14)}},
        {658,
         upper,
         {"bRG_RadialNeedle.combiTable2D1", "bRG_RadialNeedle.combiTable2D2", "gear_wLoss.combiTable1D_Ka",
          "gear_wLoss.combiTable1D_Kr", "gear_wLoss.combiTable1D_Kt", "synchronizer.combiTable1Ds1"},
         {run(59, 64), join({run(65, 69), {64}}), join({run(70, 74), {64}}), join({run(75, 79), {64}})},
         {join({run(66, 70), {77}}), join({run(85, 89), {96}}), join({run(104, 108), {115}}),
          join({run(123, 127), {134}})}},
        {682, lower, {"stirring2D.combiTable2D1"}, {{85}, {89}, {95}, {101}}, {{154}, {175}, {196}, {217}}},
        {686, upper, {"bRG_RadialNeedle.combiTable1Ds2"}, {{1}, {1}, {1}, {1}}, {{65}, {84}, {103}, {122}}},
        {690,
         lower,
         {"bRG_RadialNeedle.combiTable1Ds2", "bRG_RadialNeedle.combiTable2D1", "bRG_RadialNeedle.combiTable2D2",
          "gear_wLoss.combiTable1D_Ka", "gear_wLoss.combiTable1D_Kr", "gear_wLoss.combiTable1D_Kt",
          "stirring2D.combiTable1Ds2", "synchronizer1.combiTable1Ds1"},
         {join({{1}, run(80, 84), {1, 64}}), join({{1, 8, 9}, run(86, 88), {1, 64}}), join({{1}, run(90, 94), {1, 64}}),
          join({{1}, run(96, 100), {1, 64}})},
         {join({run(141, 146), {153, 155}}), join({run(162, 167), {174, 176}}), join({run(183, 188), {195, 197}}),
          join({run(204, 209), {216, 218}})}},
        {722,
         upper,
         slices("synchronizer."),
         {run(102, 107), run(108, 113), run(114, 119), run(120, 125)},
         {run(78, 83), run(97, 102), run(116, 121), run(135, 140)}},
        {746,
         {"gear_wLoss10", "gear_wLoss11", "gear_wLoss9"},
         slices("gearLoss_Calc1."),
         {run(126, 131), run(132, 137), run(138, 143)},
         {run(228, 233), run(237, 242), run(246, 251)}},
        {764,
         lower,
         slices("synchronizer1."),
         {run(144, 149), run(150, 155), run(156, 161), run(162, 167)},
         {run(156, 161), run(177, 182), run(198, 203), run(219, 224)}},
        {788,
         allGears,
         slices("gear_wLoss.gearLoss_Calc1."),
         {run(168, 173), run(174, 179), run(180, 185), run(186, 191), run(192, 197), run(198, 203), run(204, 209),
          run(210, 215)},
         {run(71, 76), run(90, 95), run(109, 114), run(128, 133), run(147, 152), run(168, 173), run(189, 194),
          run(210, 215)}},
    };
    std::vector<Block> blocks;
    for (const IndexGroup& g : groups) {
        // Set once per group and advanced across its components, so a component with a missing
        // block would move all later ones in the group.
        int r = g.firstValueReference;
        // at() throws when a table or check list is shorter than its block list, while surplus
        // entries would go unnoticed. In the group at 658, component 0 and block 5 give reference
        // 663, table 64 and check number 77 for gear_Subsystem3.synchronizer.combiTable1Ds1.
        for (size_t c = 0; c < g.components.size(); ++c)
            for (size_t b = 0; b < g.blocks.size(); ++b)
                blocks.push_back(
                    {r++, g.tables.at(c).at(b), g.checks.at(c).at(b), g.components[c] + "." + g.blocks[b]});
    }
    return blocks;
}

// By check number: a component (or sub-component) and its blocks, whose check numbers run on from the first,
// with their value references and table numbers.
struct CheckGroup {
    // Check number of the first block; the block at index b gets firstCheck + b. The value
    // references are listed singly because they need not be adjacent: the needle bearing of
    // gear_Subsystem3 has 686, 658 and 659.
    int firstCheck;
    std::string component;
    std::vector<std::string> blocks;
    std::vector<int> valueReferences;
    std::vector<int> tables;
};

// Lists the groups in byte order of the full names, which differs from numerical order:
// gear_wLoss10 comes before gear_wLoss9, and gear_Subsystem_Lower1 follows gear_Subsystem8 because
// the underscore sorts after digits.
inline std::vector<Block> byCheckNumber() {
    const std::vector<std::string> one{"combiTable1Ds1"};
    const std::vector<std::string> stirring1{"combiTable1Ds2"};
    const std::vector<std::string> seal{"combiTable1Ds1", "combiTable1Ds2"};
    // No prefix is needed, as the component already names the sub-component.
    // gear_Subsystem3.synchronizer with a slice gives the same path that the other listing forms
    // from gear_Subsystem3 and slices("synchronizer.").
    const std::vector<std::string> s = slices("");
    // Here the first check numbers must join up: 65 with 3 blocks leads to 68, then 71, then 77
    // after six slices. The last group starts at 264 and ends at 265. A component appears twice
    // where its single table and its slices form separate groups.
    const std::vector<CheckGroup> groups{
        {1, "Stirring3DCL1", stirring1, {573}, {1}},
        {2, "Stirring3DCL1", s, run(646, 651), run(47, 52)},
        {8, "Stirring3DCL2", stirring1, {574}, {1}},
        {9, "Stirring3DCL2", s, run(652, 657), run(53, 58)},
        {15, "bRG_Angular1", kBearing, run(575, 577), {1, 4, 5}},
        {18, "bRG_Angular2", kBearing, run(578, 580), {1, 6, 7}},
        {21, "bRG_RadialNeedle1", kBearing, run(622, 624), {1, 8, 9}},
        {24, "bRG_RadialNeedle6", kBearing, run(625, 627), {1, 10, 11}},
        {27, "bRG_RadialNeedle7", kBearing, run(628, 630), {1, 12, 13}},
        {30, "bRG_RadialNeedle8", kBearing, run(631, 633), {1, 14, 15}},
        {33, "bRG_RadialNeedle9", kBearing, run(634, 636), {1, 16, 17}},
        {36, "bRG_Taper1", kBearing, run(581, 583), {1, 18, 19}},
        {39, "bRG_Taper2", kBearing, run(584, 586), {1, 20, 21}},
        {42, "bRG_Taper3", kBearing, run(587, 589), {1, 22, 23}},
        {45, "bRG_Taper4", kBearing, run(590, 592), {1, 24, 25}},
        {48, "bRG_Taper5", kBearing, run(593, 595), {1, 26, 27}},
        {51, "bRG_Taper6", kBearing, run(596, 598), {1, 28, 29}},
        {54, "bRG_ThrustNeedle1", kBearing, run(637, 639), {1, 30, 31}},
        {57, "bRG_ThrustNeedle2", kBearing, run(640, 642), {1, 32, 33}},
        {60, "bRG_ThrustNeedle3", kBearing, run(643, 645), {1, 34, 35}},
        {63, "clutch1", one, {571}, {1}},
        {64, "clutch2", one, {572}, {1}},
        {65, "gear_Subsystem3.bRG_RadialNeedle", kBearing, {686, 658, 659}, {1, 59, 60}},
        {68, "gear_Subsystem3.gear_wLoss", kGear, run(660, 662), run(61, 63)},
        {71, "gear_Subsystem3.gear_wLoss.gearLoss_Calc1", s, run(788, 793), run(168, 173)},
        {77, "gear_Subsystem3.synchronizer", one, {663}, {64}},
        {78, "gear_Subsystem3.synchronizer", s, run(722, 727), run(102, 107)},
        {84, "gear_Subsystem6.bRG_RadialNeedle", kBearing, {687, 664, 665}, {1, 65, 66}},
        {87, "gear_Subsystem6.gear_wLoss", kGear, run(666, 668), run(67, 69)},
        {90, "gear_Subsystem6.gear_wLoss.gearLoss_Calc1", s, run(794, 799), run(174, 179)},
        {96, "gear_Subsystem6.synchronizer", one, {669}, {64}},
        {97, "gear_Subsystem6.synchronizer", s, run(728, 733), run(108, 113)},
        {103, "gear_Subsystem7.bRG_RadialNeedle", kBearing, {688, 670, 671}, {1, 70, 71}},
        {106, "gear_Subsystem7.gear_wLoss", kGear, run(672, 674), run(72, 74)},
        {109, "gear_Subsystem7.gear_wLoss.gearLoss_Calc1", s, run(800, 805), run(180, 185)},
        {115, "gear_Subsystem7.synchronizer", one, {675}, {64}},
        {116, "gear_Subsystem7.synchronizer", s, run(734, 739), run(114, 119)},
        {122, "gear_Subsystem8.bRG_RadialNeedle", kBearing, {689, 676, 677}, {1, 75, 76}},
        {125, "gear_Subsystem8.gear_wLoss", kGear, run(678, 680), run(77, 79)},
        {128, "gear_Subsystem8.gear_wLoss.gearLoss_Calc1", s, run(806, 811), run(186, 191)},
        {134, "gear_Subsystem8.synchronizer", one, {681}, {64}},
        {135, "gear_Subsystem8.synchronizer", s, run(740, 745), run(120, 125)},
        {141, "gear_Subsystem_Lower1.bRG_RadialNeedle", kBearing, run(690, 692), {1, 80, 81}},
        {144, "gear_Subsystem_Lower1.gear_wLoss", kGear, run(693, 695), run(82, 84)},
        {147, "gear_Subsystem_Lower1.gear_wLoss.gearLoss_Calc1", s, run(812, 817), run(192, 197)},
        {153, "gear_Subsystem_Lower1.stirring2D", kStirring, {696, 682}, {1, 85}},
        {155, "gear_Subsystem_Lower1.synchronizer1", one, {697}, {64}},
        {156, "gear_Subsystem_Lower1.synchronizer1", s, run(764, 769), run(144, 149)},
        {162, "gear_Subsystem_Lower2.bRG_RadialNeedle", kBearing, run(698, 700), {1, 8, 9}},
        {165, "gear_Subsystem_Lower2.gear_wLoss", kGear, run(701, 703), run(86, 88)},
        {168, "gear_Subsystem_Lower2.gear_wLoss.gearLoss_Calc1", s, run(818, 823), run(198, 203)},
        {174, "gear_Subsystem_Lower2.stirring2D", kStirring, {704, 683}, {1, 89}},
        {176, "gear_Subsystem_Lower2.synchronizer1", one, {705}, {64}},
        {177, "gear_Subsystem_Lower2.synchronizer1", s, run(770, 775), run(150, 155)},
        {183, "gear_Subsystem_Lower4.bRG_RadialNeedle", kBearing, run(706, 708), {1, 90, 91}},
        {186, "gear_Subsystem_Lower4.gear_wLoss", kGear, run(709, 711), run(92, 94)},
        {189, "gear_Subsystem_Lower4.gear_wLoss.gearLoss_Calc1", s, run(824, 829), run(204, 209)},
        {195, "gear_Subsystem_Lower4.stirring2D", kStirring, {712, 684}, {1, 95}},
        {197, "gear_Subsystem_Lower4.synchronizer1", one, {713}, {64}},
        {198, "gear_Subsystem_Lower4.synchronizer1", s, run(776, 781), run(156, 161)},
        {204, "gear_Subsystem_Lower5.bRG_RadialNeedle", kBearing, run(714, 716), {1, 96, 97}},
        {207, "gear_Subsystem_Lower5.gear_wLoss", kGear, run(717, 719), run(98, 100)},
        {210, "gear_Subsystem_Lower5.gear_wLoss.gearLoss_Calc1", s, run(830, 835), run(210, 215)},
        {216, "gear_Subsystem_Lower5.stirring2D", kStirring, {720, 685}, {1, 101}},
        {218, "gear_Subsystem_Lower5.synchronizer1", one, {721}, {64}},
        {219, "gear_Subsystem_Lower5.synchronizer1", s, run(782, 787), run(162, 167)},
        {225, "gear_wLoss10", kGear, run(599, 601), run(36, 38)},
        {228, "gear_wLoss10.gearLoss_Calc1", s, run(746, 751), run(126, 131)},
        {234, "gear_wLoss11", kGear, run(602, 604), run(39, 41)},
        {237, "gear_wLoss11.gearLoss_Calc1", s, run(752, 757), run(132, 137)},
        {243, "gear_wLoss9", kGear, run(605, 607), run(42, 44)},
        {246, "gear_wLoss9.gearLoss_Calc1", s, run(758, 763), run(138, 143)},
        {252, "oilSeal1", seal, {608, 609}, {2, 1}},
        {254, "oilSeal2", seal, {610, 611}, {2, 1}},
        {256, "oilSeal3", seal, {612, 613}, {2, 1}},
        {258, "sealRing1", kStirring, {614, 615}, {1, 3}},
        {260, "sealRing2", kStirring, {616, 617}, {1, 3}},
        {262, "stirringDF", kStirring, {618, 619}, {1, 45}},
        {264, "stirringIP1", kStirring, {620, 621}, {1, 46}},
    };
    std::vector<Block> blocks;
    // The component is joined to the block name with a dot. The group at 18 yields references 578
    // to 580 with tables 1, 6 and 7 and check numbers 18 to 20, the same blocks the other listing
    // derives from 575.
    for (const CheckGroup& g : groups)
        for (size_t b = 0; b < g.blocks.size(); ++b)
            blocks.push_back(
                {g.valueReferences.at(b), g.tables.at(b), g.firstCheck + int(b), g.component + "." + g.blocks[b]});
    // Brings the blocks into the order of the other listing; without this a comparison by index
    // would pair unrelated blocks. The result starts with check numbers 63 and 64 at references
    // 571 and 572, followed by check number 1 at 573. No reference occurs twice, so the order is
    // unambiguous even though std::sort is not stable.
    std::sort(blocks.begin(), blocks.end(),
              [](const Block& a, const Block& b) { return a.valueReference < b.valueReference; });
    return blocks;
}

}  // namespace reference
