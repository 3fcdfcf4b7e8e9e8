/*
 * Keeps a top-level window's place and size in a settings section and brings them back at
 * start-up. restore reads the stored placement: with none it only centres the window, taking the
 * designed size for its centre; otherwise it takes the stored size, its stored place when that
 * place overlaps the primary screen's free area, and maximization. save writes the normal geometry
 * but the height the caller gives. fitToScreen shrinks a window larger than its screen, not below
 * the given smallest size, and moves it back inside.
 */
#include "app/WindowPlaceKeeper.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "settings/SettingsFile.h"
#include "settings/WindowPlacement.h"

namespace zuva::app {

void WindowPlaceKeeper::restore(QWidget& window, const settings::SettingsFile& settings, const char* section,
                                QSize designed) {
    const auto placement = settings::WindowPlacement::load(settings, section);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (!placement) {
        // Centred on the screen in the designed size.
        if (available.isValid()) window.move(available.center() - QPoint(designed.width() / 2, designed.height() / 2));
        return;
    }
    const QRect wanted(placement->left, placement->top, placement->width, placement->height);
    window.resize(placement->width, placement->height);
    // A place on a screen that is no longer there is not taken: the window would
    // open where nobody can see it.
    if (available.isValid() && !available.intersects(wanted)) {
        window.move(available.center() - QPoint(window.width() / 2, window.height() / 2));
    } else {
        window.move(placement->left, placement->top);
    }
    if (placement->maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void WindowPlaceKeeper::save(const QWidget& window, settings::SettingsFile& settings, const char* section, int height) {
    // A maximized window's own geometry is the screen's; normalGeometry is what it returns to, so
    // that is what gets stored.
    const QRect normal = window.isMaximized() ? window.normalGeometry() : QRect(window.pos(), window.size());
    const settings::WindowPlacement placement{normal.x(), normal.y(), normal.width(), height, window.isMaximized()};
    placement.save(settings, section);
}

void WindowPlaceKeeper::fitToScreen(QWidget& window, QSize smallest) {
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr || window.isMaximized()) return;
    const QRect available = screen->availableGeometry();
    // Room for the window manager's title bar and borders.
    const int frameWidth = 16;
    const int frameHeight = 40;
    const int w = std::min(window.width(), available.width() - frameWidth);
    const int h = std::min(window.height(), available.height() - frameHeight);
    // Example: free area 1280x1024 gives limits 1264x984, so an 843x722 window already fits and is
    // left where it is.
    if (w == window.width() && h == window.height()) return;
    window.resize(std::max(w, smallest.width()), std::max(h, smallest.height()));
    // The std::max keeps the upper bound at or above the lower one, which std::clamp needs when
    // the window is wider than the free area.
    const int left = std::clamp(window.x(), available.left(),
                                std::max(available.left(), available.right() - window.width() - frameWidth));
    const int top = std::clamp(window.y(), available.top(),
                               std::max(available.top(), available.bottom() - window.height() - frameHeight));
    window.move(left, top);
}

}  // namespace zuva::app
