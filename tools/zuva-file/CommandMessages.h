#pragma once

#include <exception>
#include <string>
#include <vector>

namespace zuva::tools {

// The lines zuva-file's commands share on standard error, each beginning "zuva-file: ".

// True when PATH is there; otherwise "zuva-file: PATH: not found" is printed.
bool pathFound(const std::string& path);

// "zuva-file: PATH: PROBLEM" for each problem met reading the settings file PATH.
void printSettingsProblems(const std::string& path, const std::vector<std::string>& problems);

// "zuva-file: WHAT" for a conversion that failed, and its exit status: kFileError when
// an input could not be read, kBadData when it could not be converted.
int conversionFailed(const std::exception& failure);

}  // namespace zuva::tools
