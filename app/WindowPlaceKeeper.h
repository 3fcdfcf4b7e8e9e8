#pragma once

#include <QSize>

#include <string>

class QWidget;

namespace zuva::settings {
class SettingsFile;
}

namespace zuva::app {

// Where a window opens and stays: its place and size kept in a section of the
// settings file, never restored onto a screen that is no longer there, and held
// within the screen it is on.
class WindowPlaceKeeper {
public:
    // The stored place, or the designed size centred on the screen.
    static void restore(QWidget& window, const settings::SettingsFile& settings, const char* section, QSize designed);
    // Stores the window's normal place; `height` stands in for its own height (the
    // window shrunk to a strip opens again at full height). Throws what the settings
    // file throws.
    static void save(const QWidget& window, settings::SettingsFile& settings, const char* section, int height);
    // Makes the window no larger than the screen's free area (at least `smallest`)
    // and moves it into it.
    static void fitToScreen(QWidget& window, QSize smallest);
};

}  // namespace zuva::app
