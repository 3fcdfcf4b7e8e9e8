#include "products/IagaProducts.h"

#include <ctime>

#include "products/FilterPriming.h"

namespace zuva::products {

// The day writer, made at the first value with the header as it then stands.
class IagaProducts::LazyFiles final : public FieldValueListener {
public:
    explicit LazyFiles(IagaProducts& owner) : owner_(owner) {}

    void valueReady(Interval interval, const FieldValue& value) override {
        if (!writer_) {
            const PositionTexts position = owner_.services_.position ? owner_.services_.position() : PositionTexts{};
            IagaDayWriter::Options o;
            o.directory = directory_;
            const int rate = owner_.feed_.recordedRate();
            o.secondHeader = IagaStationHeader::make(owner_.station_, position, Interval::Second, rate);
            o.minuteHeader = IagaStationHeader::make(owner_.station_, position, Interval::Minute, rate);
            o.typeLetter = owner_.station_.dataTypeLetter();
            writer_ = std::make_unique<IagaDayWriter>(owner_.services_.fs, owner_.services_.log, std::move(o));
        }
        writer_->valueReady(interval, value);
    }
    void setDirectory(const std::string& directory) {
        directory_ = directory;
        if (writer_) writer_->setDirectory(directory);
    }
    void retry() {
        if (writer_) writer_->retry();
    }
    std::size_t waiting() const { return writer_ ? writer_->waitingRecords() : 0; }

private:
    IagaProducts& owner_;
    std::string directory_;
    std::unique_ptr<IagaDayWriter> writer_;
};

IagaProducts::IagaProducts(const Services& services, const settings::StationSettings& station)
    : services_(services),
      station_(station),
      active_(!station.iagaCode.empty()),
      chain_(&services.log),
      feed_(chain_, services.log) {
    feed_.setPriming([this](std::int64_t first) { FilterPriming::prime(directory_, first, chain_, services_.log); });
    if (active_ && station.iagaOutput) {
        files_ = std::make_unique<LazyFiles>(*this);
        chain_.addListener(*files_, "IAGA-2002 files");
    } else if (station.iagaOutput) {
        services.log.addlogfile("IAGA-2002 files are not written: the section \"Station\" sets no IagaCode", recording::Severity::Warning);
    }
    if (active_ && station.imagCdfOutput) {
        const auto now = services.now ? services.now : [] { return static_cast<std::int64_t>(std::time(nullptr)); };
        std::string warning;
        const cdf::LeapSecondTable& leaps = cdf::LeapSecondTable::system(now(), warning);
        if (!warning.empty()) services.log.addlogfile(warning, recording::Severity::Warning);
        imagCdf_ = std::make_unique<ImagCdfDayFiles>(ImagCdfDayFiles::Services{services.log, services.position, now},
                                                     station, std::string(), leaps);
        chain_.addListener(*imagCdf_, "ImagCDF files");
    } else if (station.imagCdfOutput) {
        services.log.addlogfile("ImagCDF files are not written: the section \"Station\" sets no IagaCode",
                                recording::Severity::Warning);
    }
}

IagaProducts::~IagaProducts() {
    try {
        finish();
    } catch (...) {
        // Nothing may leave a destructor; finish() logs what it could not do.
    }
}

void IagaProducts::finish() {
    if (finished_) return;
    finished_ = true;
    try {
        if (imagCdf_) imagCdf_->flush();
        if (files_) {
            files_->retry();
            if (files_->waiting() > 0)
                services_.log.addlogfile("IAGA-2002 files: " + std::to_string(files_->waiting()) +
                                         " records could not be written before the program ended", recording::Severity::Error);
        }
    } catch (...) {
        // The shut-down goes on whatever fails here; the log lines above are all that
        // can be done.
    }
}

void IagaProducts::setOutputDirectory(const std::string& directory) {
    directory_ = directory;
    if (files_) files_->setDirectory(directory);
    if (imagCdf_) imagCdf_->setDirectory(directory);
}

void IagaProducts::retry() {
    if (files_) files_->retry();
}

void IagaProducts::poll() {
    if (imagCdf_) imagCdf_->poll();
}

}  // namespace zuva::products
