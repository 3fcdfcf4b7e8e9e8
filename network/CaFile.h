#pragma once

#include <string>

namespace zuva::network {

// A CA file for the broker's certificate, loaded as the TLS library will load it:
// PEM, one or more certificates.
class CaFile {
public:
    // Why the file does not load, or "" when it holds at least one certificate.
    static std::string loadProblem(const std::string& path);
};

}  // namespace zuva::network
