/*
 * Runs the jcdf CdfList utility on a CDF file through the shell and sends its standard output and
 * error into two files beside the input. It then reads both back, deletes them, and returns them
 * with the exit code. Callers need java, the jar at kJcdfJar, and write access to the file's
 * directory.
 */
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace zuva::products::cdf::testing {

// Debian's independent CDF reader (libjcdf-java) run on a file: `CdfList -data FILE`.
struct JcdfListing {
    int status = -1;
    std::string out;
    std::string err;
};

inline constexpr const char* kJcdfJar = "/usr/share/java/jcdf.jar";

inline JcdfListing jcdfList(const std::string& path) {
    const std::string outPath = path + ".jcdf-out";
    const std::string errPath = path + ".jcdf-err";
    const std::string cmd = std::string("java -cp ") + kJcdfJar + " uk.ac.bristol.star.cdf.util.CdfList -data '" + path +
                            "' >'" + outPath + "' 2>'" + errPath + "'";
    const int rc = std::system(cmd.c_str());
    const auto slurp = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        std::remove(p.c_str());
        return s.str();
    };
    JcdfListing l;
    // A process ended by a signal leaves status at -1 instead of an exit code.
    l.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    l.out = slurp(outPath);
    l.err = slurp(errPath);
    return l;
}

}  // namespace zuva::products::cdf::testing
