// The start values that the model writes at enter-initialization, listed for the tests apart from the model's
// own tables: real and integer variables by value.
#pragma once

#include <vector>

namespace calvorin_test {

struct RealStarts {
    double value;
    std::vector<int> variables;
};

inline const std::vector<RealStarts> kRealStarts = {
    {1e-5, {16, 21}},
    {0.1, {17}},
    {1e-12, {18}},
    {1e-8, {19}},
    {0.001, {20}},
    {1.0, {23, 31, 33, 36, 63, 66, 68, 79, 81, 83, 85, 87, 89, 99, 101, 103, 105, 149, 152, 175, 196, 198, 200, 203,
           209, 216}},
    {1e-4, {57, 141, 179, 242, 253}},
    {100000.0, {50, 134, 235, 246}},
    {288.15, {166, 170, 183, 193}},
    {300.0, {167, 171, 184, 190, 194}},
    {1e10, {189}},
    {0.0, {22,  24,  35,  38,  41,  49,  52,  53,  56,  58,  70,  126, 133, 136, 137, 140, 142, 165, 169, 174, 177, 178,
           180, 182, 188, 192, 202, 205, 208, 211, 222, 228, 234, 237, 238, 241, 243, 245, 248, 249, 252, 254, 257}},
};

struct IntegerStarts {
    int value;
    std::vector<std::pair<int, int>> ranges; // first, last
};

inline const std::vector<IntegerStarts> kIntegerStarts = {
    {1, {{0, 0}, {2, 7}, {10, 12}, {14, 17}, {20, 22}, {24, 24}, {29, 29}, {37, 37}, {39, 39}, {41, 41}, {44, 50}}},
    {0, {{1, 1}, {8, 9}, {13, 13}, {18, 19}, {23, 23}, {33, 33}, {38, 38}, {40, 40}, {123, 126}, {148, 252},
         {274, 383}, {387, 401}}},
    {21, {{26, 26}, {28, 28}}},
    {5, {{30, 30}, {127, 147}, {253, 273}, {384, 386}}},
    {3, {{35, 36}, {43, 43}}},
    {-1, {{34, 34}}},
    {1, {{509, 509}}}, // the length of the text of the integer 0
};

} // namespace calvorin_test
