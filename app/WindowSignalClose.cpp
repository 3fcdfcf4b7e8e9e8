#include "app/WindowSignalClose.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/TForm1.h"

namespace zuva::app {

WindowSignalClose::WindowSignalClose(TForm1& form)
    : pipe_([&form](int) {
          for (int i = 0; i < 8; ++i) {
              QWidget* modal = QApplication::activeModalWidget();
              if (modal == nullptr || modal == &form) break;
              modal->close();
          }
          QTimer::singleShot(0, &form, [&form] { form.closeWithoutAsking(); });
      }) {}

}  // namespace zuva::app
