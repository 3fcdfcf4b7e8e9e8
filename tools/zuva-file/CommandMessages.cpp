#include "tools/zuva-file/CommandMessages.h"

#include <cstdio>

#include "products/IagaConversion.h"
#include "recording/PosixFile.h"
#include "tools/zuva-file/ExitStatus.h"

namespace zuva::tools {

bool pathFound(const std::string& path) {
    if (recording::pathExists(path)) return true;
    std::fprintf(stderr, "zuva-file: %s: not found\n", path.c_str());
    return false;
}

void printSettingsProblems(const std::string& path, const std::vector<std::string>& problems) {
    for (const std::string& p : problems) std::fprintf(stderr, "zuva-file: %s: %s\n", path.c_str(), p.c_str());
}

int conversionFailed(const std::exception& failure) {
    std::fprintf(stderr, "zuva-file: %s\n", failure.what());
    const auto* conversion = dynamic_cast<const products::IagaConversionError*>(&failure);
    return conversion && conversion->kind() == products::IagaConversionError::Kind::Unreadable ? kFileError
                                                                                                : kBadData;
}

}  // namespace zuva::tools
