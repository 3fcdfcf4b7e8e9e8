#include "app/StationProgram.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>

#include "app/HeadlessPanels.h"
#include "app/HeadlessStation.h"
#include "app/HeadlessStatus.h"
#include "app/ProgramCore.h"
#include "app/QtDispatcher.h"
#include "app/QtNoResponseTimer.h"
#include "app/QtRetryTimer.h"
#include "app/SignalPipe.h"

namespace zuva::app {

int StationProgram::run(int argc, char** argv, const Options& options, const char* programName) {
    QCoreApplication application(argc, argv);
    QtDispatcher dispatcher;
    QtNoResponseTimer timer;
    NoCharts charts;
    const auto reportError = [programName](const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
    };

    HeadlessPanels panels;
    QtRetryTimer retryTimer;
    ProgramCore::Frontend frontend{dispatcher, timer, charts, panels, charts};
    frontend.reportError = reportError;
    frontend.retryTimer = &retryTimer;
    frontend.unattended = true;
    ProgramCore* corePointer = nullptr;
    frontend.afterOptionsCreated = [&corePointer, &options] {
        if (options.everyHour) corePointer->options().RadioButton2Click();
        if (options.remarks) corePointer->remarks().set(*options.remarks);
    };
    ProgramCore core(frontend, settings::SettingsFile::choosePath(options.config));
    corePointer = &core;
    HeadlessStatus status(std::cout, core.dataFile());
    panels.setStatus(&status);
    timer.setOnTimeout([&core] { core.Timer5Timer(); });
    retryTimer.setOnTimeout([&core] { core.RetryTimerTimer(); });
    HeadlessStation station(core, panels);

    bool closing = false;
    SignalPipe signalPipe([&](int) {
        if (closing) return;
        closing = true;
        station.stopping();
        core.shutDown();
        QCoreApplication::exit(0);
    });

    core.startUp();
    station.started();
    return QCoreApplication::exec();
}

}  // namespace zuva::app
