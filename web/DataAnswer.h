#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveSlice.h"
#include "products/IagaHeader.h"
#include "web/DataQuery.h"
#include "web/JsonColumns.h"
#include "web/ResponseBody.h"

namespace zuva::web {

// The answer to a checked data request from a slice of the archive, as IAGA-2002
// text or as the USGS service's time-series JSON.
class DataAnswer {
public:
    // `header`: the station's header (the slice's own when it has a day file).
    // `columns`: where the day files' values as JSON text are kept; null: made for this answer.
    DataAnswer(const DataQuery& query, const archive::ArchiveSlice& slice, products::IagaHeader header,
               JsonColumnCache* columns = nullptr);

    // The archive's own records (and header) are views into its cached day files.
    ResponseBody iaga2002() const;
    // `network`: the network code of the values' metadata; `generated` UTC seconds.
    // The values are views into the day files' JSON columns.
    ResponseBody json(const std::string& network, std::int64_t generated, const std::string& url) const;

    // The elements answered, in order.
    const std::vector<std::string>& elements() const { return elements_; }
    // Column of each element in the archive's records; -1 for one not recorded.
    const std::vector<int>& columns() const { return columns_; }
    // The archive's own elements in its own order: records go out byte for byte.
    bool ownElements() const { return own_; }

private:
    const DataQuery& query_;
    const archive::ArchiveSlice& slice_;
    products::IagaHeader header_;
    std::vector<std::string> elements_;
    std::vector<int> columns_;
    bool own_ = false;
    JsonColumnCache* columnCache_ = nullptr;
};

}  // namespace zuva::web
