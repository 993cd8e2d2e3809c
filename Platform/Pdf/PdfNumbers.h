#pragma once
// Numbers read from PDF objects and content streams made integers: any
// value (huge, infinite, not a number) becomes one within the bounds given,
// never an integer overflow.

#include <algorithm>
#include <climits>
#include <cmath>

inline int BoundedInt(double Value, int Low = INT_MIN, int High = INT_MAX)
{
    if (std::isnan(Value)) return Low;
    return int(std::clamp(Value, double(Low), double(High)));
}
