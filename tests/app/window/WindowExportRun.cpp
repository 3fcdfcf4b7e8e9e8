// The window program as zuva-logger runs it (its settings file, the signal handling,
// the start-up), with File / Save data to text file started at once on the given
// data file, as the menu does after its file dialog. The process test of a signal
// during an export runs it.
//
//   window-export-run SETTINGS.ini DATAFILE
#include <QApplication>
#include <QString>
#include <QTimer>

#include <cstdio>

#include "app/TForm1.h"
#include "app/WindowSignalClose.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window-export-run SETTINGS.ini DATAFILE\n");
        return 2;
    }
    QApplication application(argc, argv);
    zuva::app::TForm1 form(argv[1]);
    const zuva::app::WindowSignalClose signalClose(form);
    form.show();
    form.FormCreate();
    const QString data = QString::fromLocal8Bit(argv[2]);
    QTimer::singleShot(0, &form, [&form, data] { form.exportDataFile(data); });
    return QApplication::exec();
}
