#include "network/CaFile.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>

namespace zuva::network {

std::string CaFile::loadProblem(const std::string& path) {
    ERR_clear_error();
    errno = 0;
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (bio == nullptr) {
        const int error = errno;
        ERR_clear_error();
        return std::string("cannot be read: ") + (error != 0 ? std::strerror(error) : "unknown error");
    }
    int certificates = 0;
    std::string fault;
    for (;;) {
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (certificate == nullptr) {
            const unsigned long error = ERR_peek_last_error();
            // The end of the file ends the list; anything else is a damaged certificate.
            if (error != 0 && !(ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE)) {
                const char* reason = ERR_reason_error_string(error);
                fault = std::string("certificate ") + std::to_string(certificates + 1) + " does not load: " +
                        (reason != nullptr ? reason : "unknown error");
            }
            break;
        }
        ++certificates;
        X509_free(certificate);
    }
    ERR_clear_error();
    BIO_free(bio);
    if (!fault.empty()) return fault;
    if (certificates == 0) return "holds no PEM certificate (\"-----BEGIN CERTIFICATE-----\")";
    return "";
}

}  // namespace zuva::network
