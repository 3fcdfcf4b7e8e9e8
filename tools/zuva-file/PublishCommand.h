#pragma once

namespace zuva::tools {

// zuva-file publish --config PATH FILE...
// argv[0] is "publish". Returns the exit status.
int publishCommand(int argc, char** argv);

}  // namespace zuva::tools
