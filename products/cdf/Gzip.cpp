#include "products/cdf/Gzip.h"

#include <zlib.h>

#include "products/cdf/CdfTypes.h"

namespace zuva::products::cdf {

namespace {

constexpr int kGzipWindow = 15 + 16;  // the largest window, with the GZIP header and trailer

}  // namespace

std::string Gzip::compress(std::string_view data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw CdfError("zlib cannot start compressing");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw CdfError("zlib cannot compress the data");
    return out;
}

std::string Gzip::decompress(std::string_view data, std::size_t maxSize) {
    z_stream z{};
    if (inflateInit2(&z, kGzipWindow) != Z_OK) throw CdfError("zlib cannot start decompressing");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char chunk[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw CdfError(rc == Z_BUF_ERROR ? "GZIP data cut short" : "GZIP data damaged");
        }
        out.append(chunk, sizeof chunk - z.avail_out);
        if (out.size() > maxSize) {
            inflateEnd(&z);
            throw CdfError("GZIP data expand beyond " + std::to_string(maxSize) + " bytes");
        }
    }
    inflateEnd(&z);
    return out;
}

}  // namespace zuva::products::cdf
