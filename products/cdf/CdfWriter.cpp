/*
 * Writes a CdfFile as a single-file CDF of version 3 in network encoding, in one pass. The order
 * is the CDR, the GDR, each ADR followed by its entries, then each zVDR followed by an optional
 * CPR, one VXR and one VVR or CVVR that holds every record. Offsets of records not yet written,
 * such as the GDR heads, the next links and the end of the file, are first written as 0 and filled
 * in with patch64 once the target's position is known. With GzipFile, the finished image after the
 * magic numbers is compressed again into a CCR followed by a CPR. Names, counts and the variables
 * named by zEntries are checked before any byte is written.
 */
#include "products/cdf/CdfWriter.h"

#include <bit>
#include <limits>
#include <set>

#include "products/cdf/CdfBytes.h"
#include "products/cdf/Gzip.h"

namespace zuva::products::cdf {

namespace {

// Fixed record sizes that match the fields written below. The CDR, for example, is 8 size + 4 type
// + 8 GDR offset + nine 4-byte fields + a 256-byte text = 312.
constexpr std::uint64_t kCdrSize = 312;
constexpr std::uint64_t kGdrSize = 84;
constexpr std::uint64_t kAdrSize = 324;
constexpr std::uint64_t kAedrHead = 56;
constexpr std::uint64_t kVdrSize = 344;
constexpr std::uint64_t kVxrSize = 44;
constexpr std::uint64_t kVvrHead = 12;
constexpr std::uint64_t kCvvrHead = 24;
constexpr std::uint64_t kCprSize = 28;
constexpr std::size_t kNameWidth = 256;
constexpr std::int32_t kVersion = 3;
constexpr std::int32_t kRelease = 9;
constexpr std::int32_t kNetworkEncoding = 1;
// Flag bits 0 and 1 mark row-major and single-file; the reader checks bit 1.
constexpr std::int32_t kRowMajorSingleFile = 0x3;
constexpr std::int32_t kRecordVariance = 0x1;
constexpr std::int32_t kCompressedVariable = 0x4;
constexpr std::int32_t kGzipType = 5;

enum RecordType : std::int32_t {
    CDR = 1, GDR = 2, VXR = 6, VVR = 7, ADR = 4, AgrEDR = 5, zVDR = 8, AzEDR = 9, CCR = 10, CPR = 11, CVVR = 13
};

// A CPR naming GZIP at `level`.
void gzipCpr(CdfBytes& b, int level) {
    // Writes 28 bytes: the size, the type, GZIP, a reserved field, a parameter count of one, and
    // the level.
    b.u64(kCprSize);
    b.i32(CPR);
    b.i32(kGzipType);
    b.i32(0);  // rfuA
    b.i32(1);  // pCount
    b.i32(level);
}

// A name must be 1 to 256 bytes, the width of its NUL-padded field. A 256-byte name leaves no NUL,
// which the reader accepts.
void checkName(const std::string& name, const char* what) {
    if (name.empty()) throw CdfError(std::string(what) + " without a name");
    if (name.size() > kNameWidth) throw CdfError(std::string(what) + " name longer than 256 bytes: " + name);
}

// The elements of a value or variable, big-endian, as `type` stores them.
void encode(CdfBytes& b, DataType type, const std::string& text, const std::vector<double>& reals,
            const std::vector<std::int64_t>& integers, const std::string& owner) {
    // Text goes out as its bytes, one element each.
    if (isText(type)) {
        b.raw(text);
        return;
    }
    if (isReal(type)) {
        if (!integers.empty()) throw CdfError(owner + ": integers given for the real type " + typeName(static_cast<int>(type)));
        for (double v : reals) {
            // Real4 and Float are narrowed to float, so a value beyond float's range or precision
            // does not come back unchanged.
            if (elementSize(type) == 4) b.u32(std::bit_cast<std::uint32_t>(static_cast<float>(v)));
            else b.f64(v);
        }
        return;
    }
    if (!reals.empty()) throw CdfError(owner + ": reals given for the integer type " + typeName(static_cast<int>(type)));
    for (std::int64_t v : integers) {
        // An integer keeps only the element's low bytes: 300 written as UInt1 gives 44.
        const std::uint64_t u = static_cast<std::uint64_t>(v);
        switch (elementSize(type)) {
            case 1: b.raw(std::string(1, static_cast<char>(u & 0xFF))); break;
            case 2:
                b.raw(std::string(1, static_cast<char>((u >> 8) & 0xFF)));
                b.raw(std::string(1, static_cast<char>(u & 0xFF)));
                break;
            case 4: b.u32(static_cast<std::uint32_t>(u)); break;
            default: b.u64(u); break;
        }
    }
}

// An entry's number with a pointer into the CdfFile, which must outlive the writing loop.
struct Entry {
    int number;
    const CdfValue* value;
};

}  // namespace

// Counts above INT32_MAX cannot go into the 4-byte count fields.
std::string CdfWriter::bytes(const CdfFile& file, Compression compression, int gzipLevel) {
    if (file.variables.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
        file.attributes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw CdfError("more attributes or variables than CDF counts");
    std::set<std::string> names;
    for (const CdfAttribute& a : file.attributes) {
        checkName(a.name, "attribute");
        if (!names.insert(a.name).second) throw CdfError("two attributes named " + a.name);
        // zEntries are keyed by variable number, and each must name an existing variable.
        for (const auto& [n, v] : a.variableEntries)
            if (n < 0 || static_cast<std::size_t>(n) >= file.variables.size())
                throw CdfError("attribute " + a.name + " has an entry for variable " + std::to_string(n) +
                               ", which does not exist");
    }
    names.clear();
    for (const CdfVariable& v : file.variables) {
        checkName(v.name, "variable");
        if (!names.insert(v.name).second) throw CdfError("two variables named " + v.name);
        if (isText(v.type)) throw CdfError("variable " + v.name + ": text variables are not written");
        if (v.records() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw CdfError("variable " + v.name + " has more records than CDF counts");
    }

    std::string out;
    CdfBytes b(out);
    b.u32(kMagic);
    b.u32(kPlain);

    // CDR
    b.u64(kCdrSize);
    b.i32(CDR);
    // The GDR starts right after the magic numbers and the CDR.
    b.u64(8 + kCdrSize);  // the GDR follows
    b.i32(kVersion);
    b.i32(kRelease);
    b.i32(kNetworkEncoding);
    b.i32(kRowMajorSingleFile);
    b.i32(0);   // rfuA
    b.i32(0);   // rfuB
    b.i32(0);   // Increment
    b.i32(-1);  // rfuD
    b.i32(-1);  // rfuE
    b.fixedText("\nCommon Data Format (CDF)\nhttps://cdf.gsfc.nasa.gov\n", 256);

    // GDR; its heads and the end of the file are filled in below.
    const std::uint64_t gdr = b.size();
    b.u64(kGdrSize);
    b.i32(GDR);
    b.u64(0);  // rVDRhead: no rVariables
    // The positions of the zVDR head, the ADR head and the end-of-file field are kept so that
    // patch64 can fill them once those records are written.
    const std::uint64_t zVdrHeadAt = b.size();
    b.u64(0);
    const std::uint64_t adrHeadAt = b.size();
    b.u64(0);
    const std::uint64_t eofAt = b.size();
    b.u64(0);
    b.i32(0);  // NrVars
    b.i32(static_cast<std::int32_t>(file.attributes.size()));
    b.i32(-1);  // rMaxRec
    b.i32(0);   // rNumDims
    b.i32(static_cast<std::int32_t>(file.variables.size()));
    b.u64(0);  // UIRhead
    b.i32(0);  // rfuC
    b.i32(file.leapSecondLastUpdated);
    b.i32(-1);  // rfuE
    (void)gdr;

    // nextAt is the position of the 8-byte field that receives the next ADR's offset: first the
    // GDR's ADRhead, then each ADR's ADRnext. The last such field stays 0 and ends the chain.
    std::uint64_t nextAt = adrHeadAt;  // where the offset of the next ADR goes
    for (std::size_t an = 0; an < file.attributes.size(); ++an) {
        const CdfAttribute& a = file.attributes[an];
        std::vector<Entry> entries;
        if (a.global) {
            for (std::size_t i = 0; i < a.entries.size(); ++i) entries.push_back({static_cast<int>(i), &a.entries[i]});
        } else {
            // std::map iterates in key order, so variable entries go out by rising variable
            // number.
            for (const auto& [n, v] : a.variableEntries) entries.push_back({n, &v});
        }
        b.patch64(nextAt, b.size());
        b.u64(kAdrSize);
        b.i32(ADR);
        nextAt = b.size();
        b.u64(0);  // ADRnext
        const std::uint64_t grHeadAt = b.size();
        b.u64(0);
        b.i32(a.global ? 1 : 2);
        b.i32(static_cast<std::int32_t>(an));
        const std::int32_t count = static_cast<std::int32_t>(entries.size());
        // Entry numbers rise in both cases, so the last one is the largest; -1 when there are
        // none.
        const std::int32_t maxEntry = entries.empty() ? -1 : entries.back().number;
        // A global attribute puts its count in the gEntry fields and leaves the zEntry fields
        // empty; a variable-scope attribute does the reverse.
        b.i32(a.global ? count : 0);
        b.i32(a.global ? maxEntry : -1);
        b.i32(0);  // rfuA
        const std::uint64_t zHeadAt = b.size();
        b.u64(0);
        b.i32(a.global ? 0 : count);
        b.i32(a.global ? -1 : maxEntry);
        b.i32(-1);  // rfuE
        b.fixedText(a.name, kNameWidth);

        // Entries are chained the same way, starting from the ADR's gEntry or zEntry head.
        std::uint64_t entryNextAt = a.global ? grHeadAt : zHeadAt;
        for (const Entry& e : entries) {
            const CdfValue& v = *e.value;
            const std::string owner = "attribute " + a.name + " entry " + std::to_string(e.number);
            if (v.count() == 0) throw CdfError(owner + " is empty");
            if (v.count() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                throw CdfError(owner + " is too long");
            b.patch64(entryNextAt, b.size());
            // The record size is the 56-byte header plus the value bytes: a Double entry of 3
            // reals takes 56 + 24 = 80.
            b.u64(kAedrHead + v.count() * elementSize(v.type));
            b.i32(a.global ? AgrEDR : AzEDR);
            entryNextAt = b.size();
            b.u64(0);  // AEDRnext
            b.i32(static_cast<std::int32_t>(an));
            b.i32(static_cast<std::int32_t>(v.type));
            b.i32(e.number);
            b.i32(static_cast<std::int32_t>(v.count()));
            b.i32(0);   // NumStrings
            b.i32(0);   // rfB
            b.i32(0);   // rfC
            b.i32(-1);  // rfD
            b.i32(-1);  // rfE
            encode(b, v.type, v.text, v.reals, v.integers, owner);
        }
    }

    nextAt = zVdrHeadAt;
    for (std::size_t vn = 0; vn < file.variables.size(); ++vn) {
        const CdfVariable& v = file.variables[vn];
        const std::uint64_t records = v.records();
        // A variable without records has nothing to compress and stays plain.
        const bool packed = compression == Compression::GzipVariables && records > 0;
        const std::uint64_t vdr = b.size();
        b.patch64(nextAt, vdr);
        b.u64(kVdrSize);
        b.i32(zVDR);
        nextAt = b.size();
        b.u64(0);  // VDRnext
        b.i32(static_cast<std::int32_t>(v.type));
        // MaxRec is the last record's number, or -1 for none.
        b.i32(static_cast<std::int32_t>(records) - 1);  // MaxRec
        // When packed, the CPR comes right after the zVDR and the VXR after the CPR. Example: a
        // packed zVDR at 1000 puts the CPR at 1344 and the VXR at 1372; unpacked, the VXR would be
        // at 1344.
        const std::uint64_t cpr = packed ? vdr + kVdrSize : 0;
        const std::uint64_t vxr = records == 0 ? 0 : vdr + kVdrSize + (packed ? kCprSize : 0);
        b.u64(vxr);  // VXRhead
        b.u64(vxr);  // VXRtail
        b.i32(kRecordVariance | (packed ? kCompressedVariable : 0));
        b.i32(0);   // SRecords: no sparse records
        b.i32(0);   // rfuB
        b.i32(-1);  // rfuC
        b.i32(-1);  // rfuF
        b.i32(1);   // NumElems
        b.i32(static_cast<std::int32_t>(vn));
        // -1 means there is no CPR.
        b.i64(packed ? static_cast<std::int64_t>(cpr) : -1);  // CPRorSPRoffset
        b.i32(packed ? static_cast<std::int32_t>(records) : 0);  // BlockingFactor: all records in one block
        b.fixedText(v.name, kNameWidth);
        b.i32(0);  // zNumDims
        // A variable without records gets no VXR, and its VXRhead stays 0.
        if (records == 0) continue;
        if (packed) gzipCpr(b, gzipLevel);

        b.u64(kVxrSize);
        b.i32(VXR);
        b.u64(0);  // VXRnext
        b.i32(1);  // Nentries
        b.i32(1);  // NusedEntries
        b.i32(0);  // First
        b.i32(static_cast<std::int32_t>(records) - 1);
        // b.size() is the position of this Offset field, so the block starts 8 bytes later, right
        // after it.
        b.u64(b.size() + 8);  // Offset: the VVR (or CVVR) right after this field

        if (!packed) {
            // The VVR size is the 12-byte header plus one element per record: 10 Int4 records take
            // 52 bytes.
            b.u64(kVvrHead + records * elementSize(v.type));
            b.i32(VVR);
            encode(b, v.type, std::string(), v.reals, v.integers, "variable " + v.name);
            continue;
        }
        // Values are encoded into a separate buffer first, so the whole block is compressed as one
        // GZIP stream.
        std::string values;
        CdfBytes plain(values);
        encode(plain, v.type, std::string(), v.reals, v.integers, "variable " + v.name);
        const std::string stream = Gzip::compress(values, gzipLevel);
        b.u64(kCvvrHead + stream.size());
        b.i32(CVVR);
        b.i32(0);  // rfuA
        b.u64(stream.size());
        b.raw(stream);
    }
    // The end-of-file offset is filled in last, after every record is in place.
    b.patch64(eofAt, b.size());

    if (compression != Compression::GzipFile) return out;

    // The whole file after the magic numbers, compressed into a CCR followed by its CPR.
    const std::string packed = Gzip::compress(std::string_view(out).substr(8), gzipLevel);
    std::string z;
    CdfBytes c(z);
    c.u32(kMagic);
    c.u32(kCompressed);
    // 8 size + 4 type + 8 CPR offset + 8 uSize + 4 reserved = 32 header bytes, plus the compressed
    // bytes. The reader takes exactly ccrSize - 32 bytes after that header.
    const std::uint64_t ccrSize = 8 + 4 + 8 + 8 + 4 + packed.size();
    c.u64(ccrSize);
    c.i32(CCR);
    // The CCR starts at byte 8, and the CPR follows right after it.
    c.u64(8 + ccrSize);  // CPRoffset
    c.u64(out.size() - 8);  // uSize: without the magic numbers
    c.i32(0);  // rfuA
    c.raw(packed);
    gzipCpr(c, gzipLevel);
    return z;
}

}  // namespace zuva::products::cdf
