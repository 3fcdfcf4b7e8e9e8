/*
 * Turns the bytes of a CDF file into a CdfFile. parse checks the two magic numbers at the start. A
 * plain image goes straight to Walker. A compressed one has its CCR and CPR checked and its
 * content inflated behind the plain magic numbers, so Walker sees the layout of a plain file.
 * Walker reads the CDR and GDR, then follows the attribute chain and the zVariable chain. It takes
 * each record through record(), which checks the record's type and size and keeps a set of visited
 * offsets shared by the whole walk. A variable's VXR tree points to VVR or CVVR blocks, which are
 * copied into a buffer of all its records with a flag per record, and the records no block covers
 * become NaN or INT64_MIN.
 */
#include "products/cdf/CdfReader.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "products/cdf/CdfBytes.h"
#include "products/cdf/CdfWriter.h"
#include "products/cdf/Gzip.h"

namespace zuva::products::cdf {

namespace {

// The CPR compression type for GZIP, the only one that parse and readVariable accept.
constexpr std::int32_t kGzipType = 5;

// Every number is decoded most significant byte first, so only these encoding numbers are
// accepted; read throws for any other.
bool bigEndianEncoding(std::int32_t e) {
    // network, SUN, SGi, IBMRS, HP, NeXT, PPC and ARM big-endian encodings
    return e == 1 || e == 2 || e == 5 || e == 7 || e == 9 || e == 11 || e == 12 || e == 18;
}

// Formats a value as 0x and eight upper-case hex digits for error messages; the 16 bytes hold
// those 10 characters and the terminating NUL.
std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// These are the numbers of DataType. readEntries and readVariable refuse any other number before
// elementSize, which gives 0 for an unknown type, is reached.
bool knownType(std::int32_t t) {
    switch (t) {
        case 1: case 2: case 4: case 8: case 11: case 12: case 14: case 21: case 22: case 31: case 33: case 41:
        case 44: case 45: case 51: case 52:
            return true;
        default:
            return false;
    }
}

// Walks the records of an uncompressed CDF image.
class Walker {
public:
    explicit Walker(std::string_view bytes) : bytes_(bytes) {}

    // Reads the CDR at byte 8, after the magic numbers, then the GDR it points to, then walks both
    // chains for exactly the counts the GDR gives. A chain that ends early throws; one longer than
    // the count is left unread.
    CdfFile read() {
        CdfCursor cdr = record(8, 1, "CDR");
        const std::uint64_t gdrAt = cdr.u64();
        const std::int32_t version = cdr.i32();
        cdr.i32();  // release
        const std::int32_t encoding = cdr.i32();
        const std::int32_t flags = cdr.i32();
        if (version != 3) throw CdfError("CDF version " + std::to_string(version) + "; only version 3 is read");
        if (!bigEndianEncoding(encoding))
            throw CdfError("encoding " + std::to_string(encoding) + " is not big-endian; only big-endian CDFs are read");
        // Bit 1 (0x2) of the CDR flags marks a single-file CDF.
        if ((flags & 0x2) == 0) throw CdfError("a multi-file CDF; only single-file CDFs are read");

        CdfCursor gdr = record(gdrAt, 2, "GDR");
        const std::uint64_t rVdrHead = gdr.u64();
        const std::uint64_t zVdrHead = gdr.u64();
        const std::uint64_t adrHead = gdr.u64();
        gdr.u64();  // eof
        const std::int32_t nrVars = gdr.i32();
        const std::int32_t numAttr = gdr.i32();
        gdr.i32();  // rMaxRec
        gdr.i32();  // rNumDims
        const std::int32_t nzVars = gdr.i32();
        gdr.u64();  // UIRhead
        gdr.i32();  // rfuC
        CdfFile file;
        file.leapSecondLastUpdated = gdr.i32();
        // A nonzero rVariable count or a nonzero rVDR head is each enough to refuse the file.
        if (nrVars != 0 || rVdrHead != 0) throw CdfError("the file has rVariables; only zVariables are read");
        if (numAttr < 0 || nzVars < 0) throw CdfError("GDR at byte " + std::to_string(gdrAt) + " counts below zero");

        std::uint64_t at = adrHead;
        for (std::int32_t i = 0; i < numAttr; ++i) {
            if (at == 0) throw CdfError("the GDR counts " + std::to_string(numAttr) + " attributes, the chain ends after " + std::to_string(i));
            // readAttribute returns the offset of the next ADR, and 0 ends the chain.
            at = readAttribute(at, file);
        }
        at = zVdrHead;
        for (std::int32_t i = 0; i < nzVars; ++i) {
            if (at == 0) throw CdfError("the GDR counts " + std::to_string(nzVars) + " zVariables, the chain ends after " + std::to_string(i));
            at = readVariable(at, file);
        }
        return file;
    }

private:
    // The cursor after the size and type of the record at `at`, bounded by its size.
    CdfCursor record(std::uint64_t at, std::int32_t type, const char* what) {
        // Reads the 8-byte size and 4-byte type at `at`. It checks the type, that the size covers
        // at least the 12 header bytes and fits between `at` and the end, and that the offset was
        // not visited before. Example: a GDR at 320 of size 84 gives a cursor that starts at 332
        // and sees nothing past byte 403, so a field read past the record's end throws instead of
        // reading into the next record.
        CdfCursor c(bytes_, at);
        const std::uint64_t size = c.u64();
        const std::int32_t t = c.i32();
        if (t != type)
            throw CdfError(std::string("no ") + what + " at byte " + std::to_string(at) + " (record type " +
                           std::to_string(t) + ")");
        if (size < 12 || !CdfCursor(bytes_, at).fits(size))
            throw CdfError(std::string(what) + " at byte " + std::to_string(at) + " has the size " +
                           std::to_string(size) + ", which does not fit the file");
        // visited_ spans the whole walk, so each offset, of any record type, is read through
        // record() only once, and a chain pointing back throws here.
        if (!visited_.insert(at).second)
            throw CdfError(std::string(what) + " at byte " + std::to_string(at) + " is reached twice (a loop)");
        return CdfCursor(bytes_.substr(0, static_cast<std::size_t>(at + size)), at + 12);
    }

    // A name sits in a 256-byte field padded with NULs. The text ends at the first NUL, or takes
    // all 256 bytes when there is none.
    static std::string name(CdfCursor& c) {
        const std::string_view raw = c.take(256);
        return std::string(raw.substr(0, std::min(raw.find('\0'), raw.size())));
    }

    // Decodes `count` elements of `type` from `data`. Text takes `count` bytes as they are, and
    // numbers are appended to `reals` or `integers`.
    static void decode(std::string_view data, DataType type, std::uint64_t count, std::string& text,
                       std::vector<double>& reals, std::vector<std::int64_t>& integers) {
        if (isText(type)) {
            text.assign(data.substr(0, static_cast<std::size_t>(count)));
            return;
        }
        const std::size_t size = elementSize(type);
        CdfCursor c(data, 0);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t u = 0;
            // Each element is folded most significant byte first, through a cursor that throws if
            // `data` is too short.
            for (char ch : c.take(size)) u = (u << 8) | static_cast<unsigned char>(ch);
            if (isReal(type)) {
                // A 4-byte real is reinterpreted as a float and widened; an 8-byte one is taken as
                // a double.
                reals.push_back(size == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(u)))
                                          : std::bit_cast<double>(u));
                continue;
            }
            const bool isSigned = type != DataType::UInt1 && type != DataType::UInt2 && type != DataType::UInt4;
            // Sign-extends signed types narrower than 8 bytes. An Int2 of 0xFFFE has its top bit
            // set, so all bits above the low 16 are set and it reads as -2. Every integer type
            // except UInt1, UInt2 and UInt4 counts as signed here.
            if (isSigned && size < 8 && (u >> (size * 8 - 1)) != 0) u |= ~((std::uint64_t{1} << (size * 8)) - 1);
            integers.push_back(static_cast<std::int64_t>(u));
        }
    }

    // Reads one ADR: its scope, the heads and counts of its gEntry and zEntry chains, and its
    // name. It returns the offset of the next ADR. Scopes 1 and 3 count as global, and any other
    // scope as variable scope.
    std::uint64_t readAttribute(std::uint64_t at, CdfFile& file) {
        CdfCursor c = record(at, 4, "ADR");
        const std::uint64_t next = c.u64();
        const std::uint64_t grHead = c.u64();
        const std::int32_t scope = c.i32();
        c.i32();  // num
        const std::int32_t ngr = c.i32();
        c.i32();  // MAXgrEntry
        c.i32();  // rfuA
        const std::uint64_t zHead = c.u64();
        const std::int32_t nz = c.i32();
        c.i32();  // MAXzEntry
        c.i32();  // rfuE
        CdfAttribute a;
        a.name = name(c);
        a.global = scope == 1 || scope == 3;
        if (ngr < 0 || nz < 0) throw CdfError("attribute " + a.name + " counts below zero");
        // Record type 5 marks gEntries and type 9 zEntries. Both chains are read whatever the
        // scope, and readEntries decides where each entry goes.
        readEntries(grHead, ngr, 5, a);
        readEntries(zHead, nz, 9, a);
        file.attributes.push_back(std::move(a));
        return next;
    }

    // Follows `count` entries of record type `type` from `at` and decodes each value. A 0 offset
    // before the count is reached throws.
    void readEntries(std::uint64_t at, std::int32_t count, std::int32_t type, CdfAttribute& a) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (at == 0) throw CdfError("attribute " + a.name + ": its entry chain ends early");
            CdfCursor c = record(at, type, type == 5 ? "AgrEDR" : "AzEDR");
            const std::uint64_t next = c.u64();
            c.i32();  // AttrNum
            const std::int32_t dataType = c.i32();
            const std::int32_t num = c.i32();
            const std::int32_t numElems = c.i32();
            // Skips NumStrings and four reserved fields, 20 bytes, to reach the value.
            c.take(20);  // NumStrings and the reserved fields
            if (!knownType(dataType))
                throw CdfError("attribute " + a.name + " entry " + std::to_string(num) + ": " + typeName(dataType) +
                               " is not read");
            if (numElems < 0 || num < 0) throw CdfError("attribute " + a.name + ": entry counts below zero");
            const DataType t = static_cast<DataType>(dataType);
            CdfValue v;
            v.type = t;
            // The value's byte count: 3 Int4 elements take 12 bytes. take throws when the record
            // holds fewer.
            const std::uint64_t bytes = static_cast<std::uint64_t>(numElems) * elementSize(t);
            decode(c.take(bytes), t, static_cast<std::uint64_t>(numElems), v.text, v.reals, v.integers);
            // gEntries of a global attribute are stored by number in entries, which grows as
            // needed and leaves default values in any gaps. Numbers from 65536 up are refused,
            // which caps that growth.
            if (type == 5 && a.global) {
                if (num >= (1 << 16))
                    throw CdfError("attribute " + a.name + ": entry number " + std::to_string(num) + " out of reach");
                if (a.entries.size() <= static_cast<std::size_t>(num)) a.entries.resize(static_cast<std::size_t>(num) + 1);
                a.entries[static_cast<std::size_t>(num)] = std::move(v);
            } else {
                // zEntries, and gEntries of a variable-scope attribute, are keyed by entry number.
                // A repeated number keeps the last value read.
                a.variableEntries[num] = std::move(v);
            }
            at = next;
        }
    }

    // Reads one zVDR and refuses text types, dimensions and more than one element a record. It
    // checks the CPR when the variable is compressed, fills a buffer of MaxRec + 1 records from
    // the variable's index, decodes it, and returns the offset of the next zVDR.
    std::uint64_t readVariable(std::uint64_t at, CdfFile& file) {
        CdfCursor c = record(at, 8, "zVDR");
        const std::uint64_t next = c.u64();
        const std::int32_t dataType = c.i32();
        const std::int32_t maxRec = c.i32();
        const std::uint64_t vxrHead = c.u64();
        c.u64();  // VXRtail
        const std::int32_t flags = c.i32();
        c.take(12);  // SRecords, rfuB, rfuC
        c.i32();     // rfuF
        const std::int32_t numElems = c.i32();
        c.i32();  // Num
        // Read for every variable, but used only when the compressed flag is set.
        const std::uint64_t cprOffset = c.u64();
        c.i32();  // BlockingFactor
        CdfVariable v;
        v.name = name(c);
        const std::int32_t dims = c.i32();
        if (!knownType(dataType) || isText(static_cast<DataType>(dataType)))
            throw CdfError("variable " + v.name + ": " + typeName(dataType) + " is not read");
        if (dims != 0) throw CdfError("variable " + v.name + " has dimensions; only scalar variables are read");
        if (numElems != 1) throw CdfError("variable " + v.name + " has " + std::to_string(numElems) + " elements a value; only 1 is read");
        v.type = static_cast<DataType>(dataType);
        const std::size_t size = elementSize(v.type);
        // Flag bit 2 (0x4) marks a compressed variable.
        const bool compressed = (flags & 0x4) != 0;
        if (compressed) {
            CdfCursor cpr(bytes_, cprOffset);
            cpr.u64();
            if (cpr.i32() != 11) throw CdfError("variable " + v.name + ": no CPR at byte " + std::to_string(cprOffset));
            const std::int32_t cType = cpr.i32();
            if (cType != kGzipType)
                throw CdfError("variable " + v.name + " is compressed with type " + std::to_string(cType) + "; only GZIP (5) is read");
        }
        // MaxRec is the number of the last record, so MaxRec 4 gives 5 records and -1 gives none.
        const std::uint64_t records = maxRec < 0 ? 0 : static_cast<std::uint64_t>(maxRec) + 1;
        // The records must fit the file (GZIP shrinks them 64 times at most here), so that
        // a damaged MaxRec cannot make the reader take memory it has no data for.
        const std::uint64_t room = compressed ? std::min<std::uint64_t>(CdfReader::kMaxSize, 64 * bytes_.size())
                                              : bytes_.size();
        // Example: an uncompressed file of 1000 bytes cannot hold 200 Double records, which need
        // 1600 bytes.
        if (records * size > room)
            throw CdfError("variable " + v.name + " claims " + std::to_string(records) + " records, more than the file holds");
        // Every record starts as zero bytes and unmarked; readIndex copies blocks in and sets
        // their flags in `have`.
        std::string data(records * size, '\0');
        std::vector<bool> have(records, false);
        readIndex(vxrHead, v.name, compressed, size, data, have);
        std::string unusedText;
        decode(data, v.type, records, unusedText, v.reals, v.integers);
        // After decoding, records that no block covered are set to NaN or INT64_MIN, so their zero
        // bytes never show up as values.
        for (std::uint64_t r = 0; r < records; ++r) {
            if (have[r]) continue;
            if (isReal(v.type)) v.reals[r] = std::nan("");
            else v.integers[r] = std::numeric_limits<std::int64_t>::min();
        }
        file.variables.push_back(std::move(v));
        return next;
    }

    // Walks a VXR chain from `at`. Each used entry names a range of records and the offset of its
    // block, which readBlock copies or, when it is a nested VXR, walks in turn. Only the first
    // NusedEntries of the Nentries slots are read.
    void readIndex(std::uint64_t at, const std::string& variable, bool compressed, std::size_t size, std::string& data,
                   std::vector<bool>& have) {
        while (at != 0) {
            CdfCursor c = record(at, 6, "VXR");
            const std::uint64_t next = c.u64();
            const std::int32_t n = c.i32();
            const std::int32_t used = c.i32();
            // Each entry takes 16 bytes of the record (First, Last, Offset): a count the
            // record cannot hold is refused before anything is taken for it.
            if (n < 0 || used < 0 || used > n || !c.fits(static_cast<std::uint64_t>(n) * 16))
                throw CdfError("variable " + variable + ": VXR at byte " + std::to_string(at) + " counts wrongly");
            std::vector<std::int32_t> first(static_cast<std::size_t>(n)), last(static_cast<std::size_t>(n));
            std::vector<std::uint64_t> offset(static_cast<std::size_t>(n));
            // The entries are stored as all First values, then all Last values, then all Offsets,
            // not interleaved.
            for (auto& f : first) f = c.i32();
            for (auto& l : last) l = c.i32();
            for (auto& o : offset) o = c.u64();
            for (std::int32_t i = 0; i < used; ++i) {
                const std::size_t k = static_cast<std::size_t>(i);
                // A range must lie within 0 to records - 1, so readBlock can write into `data`
                // without further checks.
                if (first[k] < 0 || last[k] < first[k] || static_cast<std::uint64_t>(last[k]) >= have.size())
                    throw CdfError("variable " + variable + ": records " + std::to_string(first[k]) + " to " +
                                   std::to_string(last[k]) + " lie outside its " + std::to_string(have.size()));
                readBlock(offset[k], variable, compressed, size, static_cast<std::uint64_t>(first[k]),
                          static_cast<std::uint64_t>(last[k]), data, have);
            }
            at = next;
        }
    }

    void readBlock(std::uint64_t at, const std::string& variable, bool compressed, std::size_t size, std::uint64_t first,
                   std::uint64_t last, std::string& data, std::vector<bool>& have) {
        // Peeks at the record type without marking the offset visited, so that record() or
        // readIndex below still checks it.
        CdfCursor probe(bytes_, at);
        probe.u64();
        const std::int32_t type = probe.i32();
        if (type == 6) {  // a VXR one level down
            readIndex(at, variable, compressed, size, data, have);
            return;
        }
        // The range includes both ends: records 3 to 7 are 5 records, 40 bytes for a Double.
        const std::uint64_t count = last - first + 1;
        std::string_view block;
        std::string expanded;
        if (type == 13) {
            CdfCursor c = record(at, 13, "CVVR");
            c.i32();  // rfuA
            const std::uint64_t cSize = c.u64();
            // After a reserved field comes the length of the compressed bytes; take refuses a
            // length that reaches past the record.
            expanded = Gzip::decompress(c.take(cSize), count * size);
            block = expanded;
        } else {
            CdfCursor c = record(at, 7, "VVR");
            // When the VVR is too short, block stays empty and the check below throws with the
            // variable's name.
            if (c.fits(count * size)) block = c.take(count * size);
        }
        if (block.size() < count * size)
            throw CdfError("variable " + variable + ": the block at byte " + std::to_string(at) + " holds fewer than its " +
                           std::to_string(count) + " records");
        // Overwrites the range's bytes in place, so a later block for the same records replaces an
        // earlier one.
        data.replace(static_cast<std::size_t>(first * size), static_cast<std::size_t>(count * size), block.substr(0, static_cast<std::size_t>(count * size)));
        for (std::uint64_t r = first; r <= last; ++r) have[r] = true;
    }

    // Views memory owned by the caller or by the image in parse, which must outlive the Walker.
    std::string_view bytes_;
    std::set<std::uint64_t> visited_;
};

}  // namespace

// A plain file is walked as it is; only the compressed form needs the steps below.
CdfFile CdfReader::parse(std::string_view bytes) {
    CdfCursor head(bytes, 0);
    if (!head.fits(8)) throw CdfError("too short for a CDF file (" + std::to_string(bytes.size()) + " bytes)");
    const std::uint32_t magic = head.u32();
    const std::uint32_t second = head.u32();
    if (magic != CdfWriter::kMagic)
        throw CdfError("not a CDF of version 3 (magic number " + hex(magic) + ", " + hex(CdfWriter::kMagic) + " expected)");
    if (second == CdfWriter::kPlain) return Walker(bytes).read();
    if (second != CdfWriter::kCompressed) throw CdfError("second magic number " + hex(second) + " is neither plain nor compressed");

    // A compressed file has a CCR at byte 8. It holds the CPR's offset, the uncompressed size, and
    // the compressed image of everything after the magic numbers.
    CdfCursor ccr(bytes, 8);
    const std::uint64_t ccrSize = ccr.u64();
    if (ccr.i32() != 10) throw CdfError("a compressed CDF without its CCR at byte 8");
    const std::uint64_t cprAt = ccr.u64();
    const std::uint64_t uSize = ccr.u64();
    ccr.i32();  // rfuA
    // 32 bytes is the CCR header: size, type, CPR offset, uSize and a reserved field.
    if (ccrSize < 32 || !CdfCursor(bytes, 8).fits(ccrSize)) throw CdfError("the CCR's size does not fit the file");
    CdfCursor cpr(bytes, cprAt);
    const std::uint64_t cprSize = cpr.u64();
    if (cpr.i32() != 11) throw CdfError("no CPR at byte " + std::to_string(cprAt));
    if (cprSize < 24 || !CdfCursor(bytes, cprAt).fits(cprSize))
        throw CdfError("the CPR at byte " + std::to_string(cprAt) + " does not fit the file");
    const std::int32_t cType = cpr.i32();
    if (cType != kGzipType) throw CdfError("compression type " + std::to_string(cType) + "; only GZIP (5) is read");
    // uSize is checked before inflating, which bounds the memory the image takes.
    if (uSize > kMaxSize) throw CdfError("uncompressed size " + std::to_string(uSize) + " is too large");
    std::string image;
    // The plain magic numbers go back in front, so the inflated image has the offsets of a plain
    // file and Walker needs no special case.
    CdfBytes b(image);
    b.u32(CdfWriter::kMagic);
    b.u32(CdfWriter::kPlain);
    // The compressed bytes are the rest of the CCR after its 32-byte header.
    image += Gzip::decompress(ccr.take(ccrSize - 32), uSize);
    if (image.size() != uSize + 8)
        throw CdfError("the compressed content holds " + std::to_string(image.size() - 8) + " bytes, the CCR says " +
                       std::to_string(uSize));
    return Walker(image).read();
}

// Loads the whole file into memory and then parses it. errno supplies the reason in the error
// message.
CdfFile CdfReader::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CdfError("cannot open: " + std::string(std::strerror(errno)));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw CdfError("cannot read: " + std::string(std::strerror(errno)));
    return parse(text.str());
}

}  // namespace zuva::products::cdf
