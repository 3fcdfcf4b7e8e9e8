#pragma once

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zuva::products::testing {

// What jcdf's `CdfList -data` printed, taken apart: the global attributes' entries,
// and for each variable its attribute lines and its values, as the texts it printed.
struct JcdfContent {
    std::map<std::string, std::vector<std::string>> globals;
    std::map<std::string, std::map<std::string, std::string>> variableAttributes;
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> variableOrder;
};

inline JcdfContent parseJcdf(const std::string& listing) {
    JcdfContent c;
    std::istringstream in(listing);
    std::string line, global, variable;
    bool globals = false;
    while (std::getline(in, line)) {
        if (line == "Global Attributes") {
            globals = true;
            continue;
        }
        if (line.rfind("Variable ", 0) == 0) {
            globals = false;
            const std::size_t colon = line.find(": ");
            const std::size_t dash = line.find("  ---");
            variable = line.substr(colon + 2, dash - colon - 2);
            c.variableOrder.push_back(variable);
            c.values[variable];
            continue;
        }
        if (line.empty() || line[0] == '-') continue;
        if (globals) {
            if (line.rfind("        ", 0) == 0) c.globals[global].push_back(line.substr(8));
            else if (line.rfind("    ", 0) == 0) global = line.substr(4);
            continue;
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string key = line.substr(0, tab - 1);  // without the ':'
        std::size_t start = key.find_first_not_of(' ');
        const std::string name = key.substr(start);
        if (!name.empty() && name[0] >= '0' && name[0] <= '9') c.values[variable].push_back(line.substr(tab + 1));
        else c.variableAttributes[variable][name] = line.substr(tab + 1);
    }
    return c;
}

}  // namespace zuva::products::testing
