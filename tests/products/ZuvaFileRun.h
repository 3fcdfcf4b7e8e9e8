#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "ProductsTestDir.h"

namespace zuva::products::testing {

// What zuva-file printed and its exit status (-1 when a signal ended it).
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// zuva-file ARGS run in `dir` with LC_ALL=C, its output caught in dir/out.txt and dir/err.txt.
inline ToolRun runZuvaFile(const ProductsTestDir& dir, const std::string& args) {
    const std::string cmd = "cd " + dir.path() + " && LC_ALL=C " + std::string(ZUVA_BIN_DIR) + "/zuva-file " + args +
                            " >" + dir.file("out.txt") + " 2>" + dir.file("err.txt");
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readText(dir.file("out.txt")), readText(dir.file("err.txt"))};
}

// The fixture of zuva-file's process tests: a scratch directory to run it in.
class ZuvaFileRunner : public ::testing::Test {
protected:
    ToolRun run(const std::string& args) { return runZuvaFile(dir, args); }
    ProductsTestDir dir;
};

}  // namespace zuva::products::testing
