// TempNames.h - a part for the names of the tool's tests' temporary files that no other test
// process running at the same time uses (the suites run side by side, and twice on Windows).
#ifndef OSTREVEL_TESTS_TEMPNAMES_H
#define OSTREVEL_TESTS_TEMPNAMES_H

#include <random>
#include <string>

namespace test {

inline std::string processNumber() {
    static const std::string number = std::to_string(std::random_device{}());
    return number;
}

}  // namespace test

#endif  // OSTREVEL_TESTS_TEMPNAMES_H
