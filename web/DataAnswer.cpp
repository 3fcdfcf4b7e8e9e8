#include "web/DataAnswer.h"

#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "products/IagaFormat.h"
#include "web/HeaderNumber.h"
#include "web/IsoTime.h"

namespace zuva::web {

namespace {

std::string framed(std::string body) {
    body.resize(products::IagaFormat::kRecordLength - 1, ' ');
    return body + "|\n";
}

}  // namespace

DataAnswer::DataAnswer(const DataQuery& query, const archive::ArchiveSlice& slice, products::IagaHeader header,
                       JsonColumnCache* columns)
    : query_(query), slice_(slice), header_(std::move(header)), columnCache_(columns) {
    header_.iagaCode = query.code;
    header_.intervalType = products::IagaFormat::intervalTypeText(query.interval);
    header_.dataType = query.dataType;
    const auto own = header_.elements();
    const std::vector<std::string> ownElements(own.begin(), own.end());
    elements_ = query.elements.empty() ? ownElements : query.elements;
    own_ = elements_ == ownElements;
    for (const std::string& e : elements_) {
        int column = -1;
        for (std::size_t i = 0; i < 4; ++i)
            if (own[i] == e) column = static_cast<int>(i);
        columns_.push_back(column);
    }
}

ResponseBody DataAnswer::iaga2002() const {
    if (own_) {
        // The archive's header as it stands in the file, else one made from the station's,
        // and the records as the files hold them, without a copy.
        ResponseBody body;
        if (const auto file = slice_.firstFile()) {
            body.append(file->headerText(), file);
        } else {
            body.append(products::IagaFormat::headerText(header_));
        }
        slice_.forEachBlock([&body](std::string_view block, const std::shared_ptr<const archive::ArchiveDayFile>& file,
                                    std::size_t) {
            if (file) {
                body.append(block, file);
            } else {
                body.append(std::string(block));
            }
        });
        return body;
    }
    std::string out;
    products::IagaHeader h = header_;
    h.reported.clear();
    for (const auto& e : elements_) h.reported += e;
    std::string text = products::IagaFormat::headerText(h);
    text.erase(text.rfind("DATE "));  // the column header follows, for these elements
    std::string columns = "DATE       TIME         DOY     ";
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        std::string name = h.iagaCode + elements_[i];
        if (i + 1 < elements_.size()) name.resize(10, ' ');
        columns += name;
    }
    out = text + framed(columns);
    const std::string missing = products::IagaFormat::field(products::IagaFormat::kMissing);
    const std::string notRecorded = products::IagaFormat::field(products::IagaFormat::kNotRecorded);
    const double nan = std::nan("");
    out.reserve(out.size() + slice_.size() * (31 + 10 * elements_.size()));
    for (std::size_t i = 0; i < slice_.size(); ++i) {
        const std::string_view record = slice_.record(i);
        if (record.empty()) {
            out += products::IagaFormat::dataRecord({slice_.time(i), nan, nan, nan}).substr(0, 30);
        } else {
            out.append(record.substr(0, 30));
        }
        for (int column : columns_) {
            if (column < 0) {
                out += notRecorded;
            } else if (record.empty()) {
                out += missing;
            } else {
                out.append(record.substr(30 + static_cast<std::size_t>(column) * 10, 10));
            }
        }
        out += '\n';
    }
    return out;
}

ResponseBody DataAnswer::json(const std::string& network, std::int64_t generated, const std::string& url) const {
    nlohmann::json coordinates = nlohmann::json::array(
        {headerNumber(header_.longitude), headerNumber(header_.latitude), headerNumber(header_.elevation)});
    std::string reported;
    for (const auto& e : elements_) reported += e;
    nlohmann::json meta = {
        {"intermagnet",
         {{"imo", {{"iaga_code", header_.iagaCode}, {"name", header_.stationName}, {"coordinates", coordinates}}},
          {"reported_orientation", reported},
          {"sensor_orientation", header_.orientation},
          {"data_type", query_.dataType},
          {"sampling_period", query_.samplingPeriod},
          {"digital_sampling_rate", headerNumber(header_.digitalSampling)}}},
        {"status", 200},
        {"generated", IsoTime::format(generated)},
        {"url", url}};

    // The long arrays are written directly: the numbers as the archive holds them.
    std::string out = "{\"type\":\"Timeseries\",\"metadata\":" + meta.dump() + ",\"times\":[";
    out.reserve(out.size() + slice_.size() * (27 + 11 * elements_.size()) + 512 * elements_.size());
    // Written through a pointer into room made once: "YYYY-MM-DDT" once a day, the time
    // of day from its digits.
    std::size_t at = out.size();
    out.resize(at + slice_.size() * 27);
    char* p = out.data() + at;
    std::int64_t day = 0;
    char stamp[] = "\"YYYY-MM-DDThh:mm:ss.000Z\",";
    for (std::size_t i = 0; i < slice_.size(); ++i) {
        const std::int64_t t = slice_.time(i);
        if (i == 0 || t - day >= 86400) {
            day = t - ((t % 86400) + 86400) % 86400;
            IsoTime::format(day).copy(stamp + 1, 11);
        }
        const auto sec = static_cast<int>(t - day);
        stamp[12] = static_cast<char>('0' + sec / 36000);
        stamp[13] = static_cast<char>('0' + sec / 3600 % 10);
        stamp[15] = static_cast<char>('0' + sec % 3600 / 600);
        stamp[16] = static_cast<char>('0' + sec % 600 / 60);
        stamp[18] = static_cast<char>('0' + sec % 60 / 10);
        stamp[19] = static_cast<char>('0' + sec % 10);
        std::memcpy(p, stamp, 27);
        p += 27;
    }
    out.resize(static_cast<std::size_t>(p - out.data()) - (slice_.size() ? 1 : 0));  // no comma after the last
    out += "],\"values\":[";
    ResponseBody body(std::move(out));
    // The values as the day files' JSON columns hold them, "null," where there is no file.
    JsonColumnCache own(4);
    JsonColumnCache& columns = columnCache_ ? *columnCache_ : own;
    for (std::size_t k = 0; k < elements_.size(); ++k) {
        const nlohmann::json valueMeta = {{"element", elements_[k]}, {"network", network},
                                          {"station", header_.iagaCode}, {"channel", elements_[k]},
                                          {"location", "R0"}};
        body.append(std::string(k ? "," : "") + "{\"id\":" + nlohmann::json(elements_[k]).dump() +
                    ",\"metadata\":" + valueMeta.dump() + ",\"values\":[");
        const int column = columns_[k];
        std::size_t values = 0;
        slice_.forEachBlock([&](std::string_view block, const std::shared_ptr<const archive::ArchiveDayFile>& file,
                                std::size_t from) {
            const std::size_t n = block.size() / archive::ArchiveDayFile::kRecord;
            values += n;
            if (file && column >= 0 && n * 4 >= file->records()) {
                const auto text = columns.get(file);
                body.append(text->values(static_cast<std::size_t>(column), from, from + n), text);
                return;
            }
            if (file && column >= 0) {
                // A short part of a file (the last hour of today's, which changes every
                // second) costs less written for this answer than the whole file's text.
                std::string text;
                text.reserve(n * 11);
                for (std::size_t r = 0; r < n; ++r)
                    JsonColumns::appendValue(text, block.substr(r * archive::ArchiveDayFile::kRecord,
                                                                archive::ArchiveDayFile::kRecord),
                                             static_cast<std::size_t>(column));
                body.append(std::move(text));
                return;
            }
            std::string nulls;
            nulls.reserve(n * 5);
            for (std::size_t i = 0; i < n; ++i) nulls += "null,";
            body.append(std::move(nulls));
        });
        if (values) body.removeSuffix(1);  // the comma after the last value
        body.append(std::string("]}"));
    }
    body.append(std::string("]}"));
    return body;
}

}  // namespace zuva::web
