#include "app/TForm1.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScrollArea>
#include <QTime>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "display/DataFlowWatch.h"
#include "display/FileViewerPlot.h"
#include "display/LiveCharts.h"
#include "display/StatusBarPanels.h"
#include "display/viewer/ViewerExport.h"
#include "display/viewer/ViewerFileSet.h"
#include "display/viewer/ViewerLoader.h"
#include "recording/LocaleFormats.h"
#include "serial/dialogs/TComSetupFrm.h"
#include "settings/ConfirmModel.h"
#include "settings/RemarksModel.h"
#include "app/WindowPlaceKeeper.h"
#include "settings/dialogs/ErrorBox.h"
#include "settings/dialogs/HelpFile.h"
#include "settings/dialogs/TAboutBox.h"
#include "settings/dialogs/TOptions.h"
#include "settings/dialogs/TRemarks.h"
#include "settings/dialogs/TSelectDir.h"
#include "settings/dialogs/Tconfirm.h"

namespace zuva::app {

namespace {

constexpr int kMargin = 16;
constexpr int kChartTop = 64;
constexpr int kChartHeight = 170;
constexpr int kChartGap = 6;
// The charts keep the right margin of the designed 843 px wide window.
constexpr int kRightMargin = TForm1::kWidth - kMargin - 801;
// The control groups end at 722 px; narrower, the contents scroll.
constexpr int kMinClientWidth = 592 + 130 + kMargin;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QGroupBox* group(QWidget* parent, const QString& title, int left) {
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(left, 0, 130, 49);
    return box;
}

QToolButton* speedButton(QWidget* parent, const QString& text, const QRect& place) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setGeometry(place);
    return button;
}

}  // namespace

TForm1::TForm1(const std::string& settingsPath, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("ZUVA-7k Logger");
    QFont font("MS Sans Serif");
    font.setPointSize(8);
    setFont(font);

    // The controls lie on a client area inside a scroll area: a window made smaller
    // than its contents can scroll to every control instead of cutting them off.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("ClientArea"));
    scroll_->setWidget(client_);
    setCentralWidget(scroll_);
    client_->installEventFilter(this);
    buildControls(client_);
    buildMenu();

    charts_ = std::make_unique<display::LiveCharts>(client_);
    panels_ = std::make_unique<display::StatusBarPanels>(statusBar());
    viewer_ = new display::FileViewerPlot(client_);
    viewer_->hide();
    portDialog_ = new serial::TComSetupFrm(this);

    ProgramCore::Frontend frontend{dispatcher_, timer_, *charts_, *panels_, *this};
    frontend.reportError = [this](const std::string& message) { settings::ErrorBox::show(this, qs(message)); };
    frontend.confirmRemark = [this] {
        if (confirm_) confirm_->confirm();
    };
    frontend.setProgress = [this](int percent) { ProgressBar1->setValue(percent); };
    frontend.pointsOnScreenChanged = [this](std::int32_t points) { charts_->setPointsOnScreen(points); };
    frontend.optionsChanged = [this] {
        if (options_) options_->refresh();
    };
    frontend.outputDirectoryChanged = [this] {
        if (selectDir_) selectDir_->refresh();
    };
    frontend.portChooser = portDialog_;
    frontend.retryTimer = &retryTimer_;
    core_ = std::make_unique<ProgramCore>(frontend, settingsPath);
    health_ = std::make_unique<StationHealth>(*core_);
    timer_.setOnTimeout([this] { guarded([this] { core_->Timer5Timer(); }); });
    retryTimer_.setOnTimeout([this] { guarded([this] { core_->RetryTimerTimer(); }); });
    charts_->setLog([this](const std::string& line) { core_->eventLog().addlogfile(line); });
    viewer_->setLog([this](const std::string& line) { core_->eventLog().addlogfile(line); });
    display::viewer::ViewerLoader::Listener listener;
    listener.block = [this](const display::viewer::LoadedBlock& block) {
        viewer_->appendBlock(block.seconds.data(), block.bx.data(), block.by.data(), block.bz.data(),
                             block.seconds.size());
        ProgressBar1->setValue(block.percent);
    };
    listener.finished = [this](const std::string& failure) {
        if (!failure.empty()) core_->eventLog().addlogfile("Loading stopped: " + failure, recording::Severity::Warning);
        viewer_->resetView();
        viewer_->refreshNow();
        ProgressBar1->setValue(0);
    };
    listener.log = [this](const std::string& line, recording::Severity severity) {
        core_->eventLog().addlogfile(line, severity);
    };
    loader_ = std::make_unique<display::viewer::ViewerLoader>(
        [this](std::function<void()> task) { QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection); },
        std::move(listener));

    // The dialogs, in the order the program creates them.
    about_ = new settings::TAboutBox(this);
    selectDir_ = new settings::TSelectDir(core_->outputDirectory(), this);
    options_ = new settings::TOptions(core_->options(), this);
    remarksModel_ = std::make_unique<settings::RemarksModel>(core_->remarks(), core_->eventLog(),
                                                             [this] { if (remarks_) remarks_->refresh(); });
    remarks_ = new settings::TRemarks(*remarksModel_, this);
    confirmModel_ = std::make_unique<settings::ConfirmModel>(core_->remarks(), core_->eventLog(),
                                                             [this] { if (confirm_) confirm_->refresh(); });
    confirm_ = new settings::Tconfirm(*confirmModel_, this);

    core_->dataFile().setCaptionListener([this](const std::string& caption) { setWindowTitle(qs(caption)); });
    watchClock_ = [] { return std::chrono::steady_clock::now(); };
    watch_ = std::make_unique<display::DataFlowWatch>([this] { return watchClock_(); });
    core_->seconds().add(secondWatch_, "the window's data watch");
    watchTimer_.setInterval(kWatchIntervalMs);
    connect(&watchTimer_, &QTimer::timeout, this, [this] { checkDataFlow(); });
    watchTimer_.start();
    core_->eventLog().setOnChanged([this] { showEventLines(); });
    bindControls();

    resize(kWidth, kHeight);
    placeWideControls();
    WindowPlaceKeeper::restore(*this, core_->settingsFile(), kPlacementSection, QSize(kWidth, kHeight));
    WindowPlaceKeeper::fitToScreen(*this, QSize(200, kHeightVisualizationOff));
}

TForm1::~TForm1() {
    loader_->cancel();
    watchTimer_.stop();
    if (core_) {
        core_->seconds().remove(secondWatch_);
        core_->eventLog().setOnChanged({});
        core_->dataFile().setCaptionListener({});
    }
}

void TForm1::buildControls(QWidget* client) {
    GroupBox2 = group(client, " Gain ", 16);
    ComboBox3 = new QComboBox(GroupBox2);
    ComboBox3->addItems({"1", "10", "100", "1000"});
    ComboBox3->setEditable(false);
    ComboBox3->setGeometry(10, 17, 111, 21);

    Calibration = group(client, " Calibration ", 160);
    button3 = speedButton(Calibration, "OFF", QRect(10, 16, 110, 25));
    button3->setToolTip("Press to calibrate");

    GroupBox1 = group(client, " Real time visualization ", 304);
    Button4 = speedButton(GroupBox1, "ON", QRect(10, 16, 109, 25));
    Button4->setToolTip("Press to turn the visualization off");

    GroupBox3 = group(client, " Recording ", 448);
    SpeedButton2 = speedButton(GroupBox3, QString::fromUtf8("\u25B6"), QRect(8, 18, 49, 22));
    SpeedButton2->setToolTip("Start");
    SpeedButton3 = speedButton(GroupBox3, QString::fromUtf8("\u25A0"), QRect(74, 18, 47, 22));
    SpeedButton3->setToolTip("Stop");

    GroupBox4 = group(client, "GPS", 592);
    speedbutton1 = new QPushButton("GPS", GroupBox4);
    speedbutton1->setGeometry(10, 16, 109, 25);

    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    ComboBox1 = new QComboBox(client);
    ComboBox1->setEditable(true);
    ComboBox1->setMaxVisibleItems(10);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
}

void TForm1::buildMenu() {
    Open1 = menuBar()->addMenu("&File");
    Open2 = Open1->addAction("&Open...");
    OpenFolder = Open1->addAction("Open &folder...");
    Savetotext1 = Open1->addAction("Save data to text file");
    Outputdirectory1 = Open1->addAction("Output &directory...");
    Exit1 = Open1->addAction("&Exit");
    Options1 = menuBar()->addAction("Options");
    Remarks1 = menuBar()->addAction("Remarks");
    N24 = menuBar()->addAction("&ComPort");
    Help1 = menuBar()->addMenu("Help");
    Help2 = Help1->addAction("&Help");
    N2 = Help1->addAction("&About...");
}

void TForm1::bindControls() {
    auto& control = core_->acquisition().controlWord();
    connect(ComboBox3, &QComboBox::activated, this,
            [this](int index) { guarded([this, index] { core_->lifecycle().GainBoxChange(index); }); });
    connect(button3, &QToolButton::clicked, this, [this, &control] {
        guarded([&control] { control.RxSpeedButton1Click(); });
        button3->setText(qs(control.calibrationCaption()));
        button3->setToolTip(qs(control.calibrationHint()));
    });
    connect(Button4, &QToolButton::clicked, this, [this] { Button4Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        guarded([this] { core_->run().Button1Click(); });
        checkDataFlow();
    });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] {
        guarded([this] { core_->run().Button2Click(); });
        checkDataFlow();
    });
    connect(speedbutton1, &QPushButton::clicked, this, [this] {
        guarded([this] { core_->lifecycle().GpsButtonClick(); });
        checkDataFlow();
    });

    connect(Open2, &QAction::triggered, this, [this] { Open2Click(); });
    connect(OpenFolder, &QAction::triggered, this, [this] { OpenFolderClick(); });
    connect(Savetotext1, &QAction::triggered, this, [this] { Savetotext1Click(); });
    connect(Outputdirectory1, &QAction::triggered, this, [this] { selectDir_->Outputdirectory1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(Options1, &QAction::triggered, this, [this] { options_->Options1Click(); });
    connect(Remarks1, &QAction::triggered, this, [this] { remarks_->Remarks1Click(); });
    connect(N24, &QAction::triggered, this, [this, &control] {
        guarded([this, &control] { core_->port().N24Click([&control] { control.SpeedButton1Click(); }); });
        core_->lifecycle().portChosen();
        checkDataFlow();
    });
    connect(Help2, &QAction::triggered, this,
            [this] { settings::HelpFile::Help2Click(this, {}, {}, settings::HelpFile::guidePlaces()); });
    connect(N2, &QAction::triggered, this, [this] { about_->N2Click(); });

    auto& states = core_->controls();
    for (std::size_t i = 0; i < acquisition::kControlCount; ++i) {
        const auto c = static_cast<acquisition::Control>(i);
        applyControlState(c, states.isEnabled(c));
    }
    states.addObserver([this](acquisition::Control c, bool enabled) {
        applyControlState(c, enabled);
        // The File menu is off exactly while a run is on.
        if (c == acquisition::Control::FileMenu) applyRunState(!enabled);
    });
}

void TForm1::applyControlState(acquisition::Control control, bool enabled) {
    using acquisition::Control;
    switch (control) {
        case Control::StartButton: SpeedButton2->setEnabled(enabled); break;
        case Control::StopButton: SpeedButton3->setEnabled(enabled); break;
        case Control::GpsButton: speedbutton1->setEnabled(enabled); break;
        case Control::GainBox: ComboBox3->setEnabled(enabled); break;
        case Control::FileMenu: Open1->menuAction()->setEnabled(enabled); break;
        case Control::RemarksMenu: Remarks1->setEnabled(enabled); break;
        case Control::ComPortMenu: N24->setEnabled(enabled); break;
        default: break;  // the Options dialog's controls are bound by the dialog
    }
}

void TForm1::FormCreate() {
    guarded([this] {
        core_->startUp();
        health_->started();
    });
    // The MQTT status also while no seconds come, and the publisher's lines into the log.
    if (StationPublishing* publishing = core_->publishing()) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [publishing] { publishing->tick(); });
        timer->start(2000);
    }
    setWindowTitle(kCaption);
    const QSignalBlocker block(ComboBox3);
    ComboBox3->setCurrentIndex(core_->lifecycle().gainIndex());
    button3->setText(qs(core_->acquisition().controlWord().calibrationCaption()));
    // A port or directory start-up waits for, and later a port that Start or Stop
    // found missing, is looked for every second, as the headless recorder does.
    connect(&stationTimer_, &QTimer::timeout, this, [this] {
        // What came of the ImagCDF files written in the background, also between runs.
        guarded([this] { core_->dataProducts().poll(); });
        if (!core_->lifecycle().waitingForStation()) return;
        guarded([this] { core_->lifecycle().retryStation(); });
        checkDataFlow();
    });
    stationTimer_.start(1000);
    checkDataFlow();
}

void TForm1::guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // What the box says stays in the event log too.
        core_->eventLog().addlogfile(std::string("Error: ") + e.what(), recording::Severity::Error);
        settings::ErrorBox::show(this, qs(e.what()));
    }
}

void TForm1::showEventLines() {
    const auto& log = core_->eventLog();
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    // Newest first, as the drop-down shows them.
    for (auto it = log.lines().rbegin(); it != log.lines().rend(); ++it) ComboBox1->addItem(qs(*it));
    ComboBox1->setEditText(qs(log.editText()));
}

bool TForm1::isOn() const { return Button4->text() == "ON"; }

void TForm1::showCharts(bool visible) {
    for (int i = 0; i < display::LiveCharts::kCharts; ++i) charts_->chart(i)->setVisible(visible && !viewerShown_);
    if (viewerShown_) viewer_->setVisible(visible);
    ProgressBar1->setVisible(visible);
    resize(width(), visible ? kHeightVisualizationOn : kHeightVisualizationOff);
    placeWideControls();
}

void TForm1::applyRunState(bool running) {
    if (running) {
        // A new run shows its own data: an opened file leaves the charts' place.
        showLiveCharts();
        watch_->runStarted(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toStdString());
    } else {
        watch_->runStopped();
    }
    checkDataFlow();
}

void TForm1::showLiveCharts() {
    if (!viewerShown_) return;
    loader_->cancel();  // blocks of the file still queued are dropped
    viewerShown_ = false;
    viewerFiles_.clear();
    viewer_->hide();
    viewer_->clear();
    for (int i = 0; i < display::LiveCharts::kCharts; ++i) charts_->chart(i)->setVisible(isOn());
    ProgressBar1->setValue(0);
    setWindowTitle(kCaption);
}

void TForm1::setWatchClock(std::function<std::chrono::steady_clock::time_point()> clock) {
    watchClock_ = std::move(clock);
}

void TForm1::checkDataFlow() {
    const std::string warning = watch_->check(core_->reconnect().Waiting());
    charts_->setAlarm(!warning.empty());
    // While the warning is up the time axes move on by the time without data.
    charts_->setSilence(warning.empty() ? 0.0 : std::chrono::duration<double>(watch_->silence()).count());
    if (warning.empty() && core_->lifecycle().waitingForPort()) {
        panels_->setWarning(qs(waitingText(core_->lifecycle().awaitedPort())));
        return;
    }
    panels_->setWarning(qs(warning));
}

std::string TForm1::waitingText(const std::string& port) { return "Waiting for " + port; }

void TForm1::SecondWatch::secondCompleted(const acquisition::CompletedSecond& second) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", second.time.hour % 100, second.time.minute % 100,
                  second.time.second % 100);
    form_.watch_->secondArrived(text);
    form_.checkDataFlow();
}

void TForm1::overloadSwitchOff() {
    Button4->setText("OFF");
    Button4->setToolTip("Press to visualize");
    showCharts(false);
}

void TForm1::Button4Click() {
    if (Button4->text() != "OFF") {
        overloadSwitchOff();
        core_->eventLog().addlogfile("Visualization: Off");
    } else {
        Button4->setText("ON");
        Button4->setToolTip("Press to turn the visualization off");
        showCharts(true);
        charts_->ResetAxisAndSeries();
        core_->eventLog().addlogfile("Visualization: On");
    }
}

int TForm1::chartHeight() const {
    // The designed 170 px between a window height of 708 and 722; beyond, the three
    // charts share what the window gains or loses, down to kMinChartHeight.
    int change = 0;
    if (height() > kHeight) change = height() - kHeight;
    if (height() < kHeightVisualizationOn) change = height() - kHeightVisualizationOn;
    return std::max(kMinChartHeight, kChartHeight + change / 3);
}

void TForm1::placeWideControls() {
    const int chartWidth = std::max(100, client_->width() - kMargin - kRightMargin);
    const int h = chartHeight();
    for (int i = 0; i < display::LiveCharts::kCharts; ++i)
        charts_->chart(i)->setGeometry(kMargin, kChartTop + i * (h + kChartGap), chartWidth, h);
    viewer_->setGeometry(kMargin, kChartTop, chartWidth, 3 * h + 2 * kChartGap);
    const int progressTop = kChartTop + 3 * (h + kChartGap);  // 592 at the designed size
    ProgressBar1->setGeometry(kMargin, progressTop, chartWidth, 16);
    const int eventTop = isOn() ? progressTop + 23 : kEventLineTopOff;  // 615 or 58
    ComboBox1->setGeometry(kMargin, eventTop, chartWidth, 21);
    // Below the event line room for its drop-down edge and a horizontal scroll bar.
    client_->setMinimumSize(kMinClientWidth, eventTop + 21 + 24);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize && charts_) placeWideControls();
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (charts_) placeWideControls();
}

bool TForm1::askToStopAndClose() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("ZUVA-7k Logger"), QString::fromLatin1(kCloseQuestion),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("CloseQuestion"));
    QPushButton* keep = box.addButton(QString::fromLatin1(kKeepRecording), QMessageBox::RejectRole);
    QPushButton* stop = box.addButton(QString::fromLatin1(kStopAndClose), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    asking_ = true;
    box.exec();
    asking_ = false;
    return box.clickedButton() == stop;
}

void TForm1::closeWithoutAsking() {
    closeWithoutAsking_ = true;
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    const bool running = core_->acquisition().DataMode() || watch_->running();
    if (!closed_ && !closeWithoutAsking_ && running) {
        // A hand close during a run asks first; keeping the recording is the default.
        const bool stop = !asking_ && askToStopAndClose();
        if (!closed_ && !stop) {
            event->ignore();
            return;
        }
    }
    if (exporting_) {
        // A text export in progress stops at its next step; the close follows once it
        // has (exportDataFile), so the export's last line comes before the shut-down's
        // and nothing is logged after "Exit program". No second question then.
        closeWithoutAsking_ = true;
        closeAfterExport_ = true;
        event->ignore();
        return;
    }
    stationTimer_.stop();
    if (!closed_) {
        closed_ = true;
        loader_->cancel();
        core_->shutDown();
        try {
            // With the charts hidden the window is only a strip; it opens again with them.
            WindowPlaceKeeper::save(*this, core_->settingsFile(), kPlacementSection,
                                    isOn() ? (isMaximized() ? normalGeometry().height() : height())
                                           : kHeightVisualizationOn);
        } catch (const std::exception& e) {
            core_->eventLog().addlogfile(std::string("Window placement not saved: ") + e.what(), recording::Severity::Warning);
        }
    }
    event->accept();
}

QString TForm1::openFolder() const {
    if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir()) return lastFolder_;
    const QString output = qs(core_->outputDirectory().fieldText());
    if (!output.isEmpty() && QFileInfo(output).isDir()) return output;
    return QDir::currentPath();
}

QString TForm1::chooseDataFile() {
    QFileDialog dialog(this, {}, openFolder(), kOpenFilter);
    dialog.setDefaultSuffix("zuva");
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    lastFolder_ = QFileInfo(dialog.selectedFiles().front()).absolutePath();
    return dialog.selectedFiles().front();
}

QStringList TForm1::chooseDataFiles() {
    QFileDialog dialog(this, QStringLiteral("Open data files"), openFolder(), kOpenFilter);
    dialog.setDefaultSuffix("zuva");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    lastFolder_ = QFileInfo(dialog.selectedFiles().front()).absolutePath();
    return dialog.selectedFiles();
}

void TForm1::Open2Click() {
    const QStringList names = chooseDataFiles();
    if (!names.isEmpty()) openDataFiles(names);
}

void TForm1::OpenFolderClick() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Open every data file of a folder"), openFolder());
    if (folder.isEmpty()) return;
    lastFolder_ = folder;
    openDataFiles({folder});
}

bool TForm1::openDataFile(const QString& name) { return openDataFiles({name}); }

QString TForm1::notOpenedWhileRecordingText(const QStringList& names) {
    return QStringLiteral("Not opened while recording: %1 (File / Open... after Stop)").arg(names.join(QStringLiteral(", ")));
}

bool TForm1::openGivenFiles(const QStringList& names) {
    if (names.isEmpty()) return false;
    // The File menu is off exactly while a run is on.
    if (!core_->controls().isEnabled(acquisition::Control::FileMenu)) {
        core_->eventLog().addlogfile(notOpenedWhileRecordingText(names).toStdString());
        return false;
    }
    return openDataFiles(names);
}

bool TForm1::openDataFiles(const QStringList& names) {
    loader_->cancel();
    std::vector<std::string> given;
    for (const QString& name : names) given.push_back(name.toStdString());
    display::viewer::ViewerFileSet set(core_->eventLog());
    const auto opened = set.open(given, core_->options().sensitivity());
    if (opened.files.empty()) {
        if (!opened.errorText.empty()) settings::ErrorBox::show(this, qs(opened.errorText));
        return false;
    }
    viewerFiles_.clear();
    for (const auto& file : opened.files) viewerFiles_ << qs(file.path);
    setWindowTitle(QString(kViewerCaption) + qs(display::viewer::ViewerFileSet::caption(opened.files)));

    charts_->ResetAxisAndSeries();
    viewer_->clear();
    viewer_->setOrigin(opened.origin ? QDate(opened.origin->year, opened.origin->month, opened.origin->day) : QDate());
    viewerShown_ = true;
    for (int i = 0; i < display::LiveCharts::kCharts; ++i) charts_->chart(i)->hide();
    viewer_->setVisible(isOn());
    ProgressBar1->setValue(0);
    viewer_->reserve(static_cast<std::size_t>(display::viewer::ViewerLoader::expectedSamples(opened.files)));
    loader_->start(opened.files);
    return true;
}

void TForm1::Savetotext1Click() {
    const QString name = chooseDataFile();
    if (!name.isEmpty()) exportDataFile(name);
}

void TForm1::exportDataFile(const QString& name) {
    panels_->setNotice({});
    Savetotext1->setEnabled(false);
    display::viewer::ViewerExport exporter(core_->eventLog(), recording::systemLocaleFormats());
    exporting_ = true;
    const auto outcome = exporter.run(name.toStdString(), core_->options().sensitivity(), [this](int percent) {
        ProgressBar1->setValue(percent);
        // The picture stays alive while the lines are written.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }, [this] { return closeAfterExport_; });  // a close (SIGTERM among them) ends the export
    exporting_ = false;
    ProgressBar1->setValue(0);
    if (closeAfterExport_) {
        close();
        return;
    }
    if (!outcome.notice.empty()) panels_->setNotice(qs(outcome.notice), qs(outcome.noticeToolTip));
    if (!outcome.boxText.empty()) settings::ErrorBox::show(this, qs(outcome.boxText));
    Savetotext1->setEnabled(true);
}

}  // namespace zuva::app
