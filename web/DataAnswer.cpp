#include "web/DataAnswer.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "products/IagaFormat.h"
#include "web/IsoTime.h"

namespace zuva::web {

namespace {

std::string framed(std::string body) {
    body.resize(products::IagaFormat::kRecordLength - 1, ' ');
    return body + "|\n";
}

// A number of a header text ("40.137", "254.763", "1682", "0.00390625 second"); null when none.
nlohmann::json headerNumber(const std::string& text) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used > 0 && std::isfinite(v)) return v;
    } catch (const std::exception&) {
    }
    return nullptr;
}

// The text of a field without its leading blanks: the number as the archive wrote it.
std::string_view trimmed(std::string_view field) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    return field;
}

bool missingField(std::string_view field) {
    const std::string_view t = trimmed(field);
    return t == "99999.00" || t == "88888.00" || t.empty();
}

}  // namespace

DataAnswer::DataAnswer(const DataQuery& query, const archive::ArchiveSlice& slice, products::IagaHeader header)
    : query_(query), slice_(slice), header_(std::move(header)) {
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

std::string DataAnswer::iaga2002() const {
    std::string out;
    const archive::ArchiveDayFile* file = slice_.firstFile();
    if (own_) {
        // The archive's header as it stands in the file, else one made from the station's.
        out = file ? file->headerText() : products::IagaFormat::headerText(header_);
        slice_.appendRecords(out);
        return out;
    }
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

std::string DataAnswer::json(const std::string& network, std::int64_t generated, const std::string& url) const {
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
    out.reserve(out.size() + slice_.size() * (27 + 10 * elements_.size()));
    // "YYYY-MM-DDT" once a day, the time of day from digits.
    std::int64_t day = 0;
    std::string date;  // empty until the first time
    for (std::size_t i = 0; i < slice_.size(); ++i) {
        if (i) out += ',';
        const std::int64_t t = slice_.time(i);
        if (date.empty() || t < day || t - day >= 86400) {
            day = t - ((t % 86400) + 86400) % 86400;
            date = IsoTime::format(day).substr(0, 11);
        }
        const auto s = static_cast<int>(t - day);
        const char clock[] = {static_cast<char>('0' + s / 36000), static_cast<char>('0' + s / 3600 % 10), ':',
                              static_cast<char>('0' + s % 3600 / 600), static_cast<char>('0' + s % 600 / 60), ':',
                              static_cast<char>('0' + s % 60 / 10), static_cast<char>('0' + s % 10)};
        out += '"';
        out += date;
        out.append(clock, sizeof clock);
        out += ".000Z\"";
    }
    out += "],\"values\":[";
    for (std::size_t k = 0; k < elements_.size(); ++k) {
        if (k) out += ',';
        const nlohmann::json valueMeta = {{"element", elements_[k]}, {"network", network},
                                          {"station", header_.iagaCode}, {"channel", elements_[k]},
                                          {"location", "R0"}};
        out += "{\"id\":" + nlohmann::json(elements_[k]).dump() + ",\"metadata\":" + valueMeta.dump() + ",\"values\":[";
        const int column = columns_[k];
        for (std::size_t i = 0; i < slice_.size(); ++i) {
            if (i) out += ',';
            const std::string_view record = column < 0 ? std::string_view{} : slice_.record(i);
            if (record.empty()) {
                out += "null";
                continue;
            }
            const std::string_view field = record.substr(30 + static_cast<std::size_t>(column) * 10, 10);
            if (missingField(field) || !archive::ArchiveDayFile::value(record, static_cast<std::size_t>(column))) {
                out += "null";
            } else {
                out.append(trimmed(field));
            }
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

}  // namespace zuva::web
