#pragma once

#include <string>

namespace zuva::tools {

// One line of a network program's log on standard error, stamped with the UTC time
// and the program's name: "2026-03-14T10:20:30Z zuva-collect: <line>".
void stampedLine(const char* program, const std::string& line);

}  // namespace zuva::tools
