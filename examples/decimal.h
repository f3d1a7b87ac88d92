// Numbers as the documents the project writes carry them: two decimals,
// "12.50" (XPS path data and sizes, PDF content streams and boxes).
#pragma once

#include <cstdio>
#include <string>

namespace dravlin {

inline std::string decimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

}  // namespace dravlin
