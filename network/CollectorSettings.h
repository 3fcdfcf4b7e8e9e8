#pragma once

#include <string>
#include <vector>

#include "archive/ArchiveLimits.h"
#include "network/MqttSettings.h"
#include "settings/SettingsFile.h"

namespace zuva::network {

// The collector's settings file: the broker in section "Mqtt" as a station has it
// (Host, Port, Username, Password or PasswordFile, CaFile, ClientId) and section
// "Collector" with `Share`, the name of an MQTT shared subscription group when
// several collectors split the stations' data between them (empty: none), the
// archive's limits: `MaxStations` (1000), `NewDaysPerHour` (4), `AcceptDays` (400)
// and `QuarantineMegabytes` (16 per station), and `ImagCdf`/`ImagCdfGzip` for the
// archive's ImagCDF day files, and the healing of the archive: `Heal` (Yes or No;
// Yes without `Share`, No with it, so that only one of several collectors asks) and
// `HealDays` (7), how many days back it asks the stations for what it lacks.
struct CollectorSettings {
    MqttSettings mqtt;
    std::string share;
    archive::ArchiveLimits limits;
    bool imagCdf = false;      // ImagCdf=Yes: ImagCDF day files beside the IAGA-2002 ones
    bool imagCdfGzip = false;  // ImagCdfGzip=Yes: those GZIP-compressed
    bool heal = true;          // asks the stations for what the archive lacks
    int healDays = 7;

    static constexpr const char* kSection = "Collector";

    static CollectorSettings read(const settings::SettingsFile& file, std::vector<std::string>& problems);
    // The data subscription: "impf/#", or "$share/<group>/impf/#".
    std::string dataTopic() const { return share.empty() ? "impf/#" : "$share/" + share + "/impf/#"; }
    static constexpr const char* kStatusTopic = "zuva/+/status";
    static constexpr const char* kAnswerTopic = "zuva/+/answer";
};

}  // namespace zuva::network
