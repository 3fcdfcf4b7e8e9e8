#include "app/CommonOptions.h"

namespace zuva::app {

CommonOptions::Taken CommonOptions::take(const std::vector<std::string>& args, std::size_t& i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "-h" || arg == "--help") {
        help = true;
        return Taken::Stop;
    }
    if (arg == "--version") {
        version = true;
        return Taken::Stop;
    }
    if (arg == "--every-hour") {
        everyHour = true;
    } else if (arg == "--remarks" && hasValue) {
        remarks = args[++i];
    } else if (arg == "--config" && hasValue) {
        config = args[++i];
    } else if (arg.rfind("--config=", 0) == 0) {
        config = arg.substr(9);
    } else {
        return Taken::No;
    }
    return Taken::Yes;
}

}  // namespace zuva::app
