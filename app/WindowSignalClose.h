#pragma once

#include "app/SignalPipe.h"

namespace zuva::app {

class TForm1;

// SIGINT and SIGTERM close the main window as File / Exit does, without asking about
// a running recording. A message box or the Confirm dialog open at that moment is
// closed first, so that its own event loop ends and the shut-down runs to the end;
// a text export in progress stops at its next step. One instance per process.
class WindowSignalClose {
public:
    explicit WindowSignalClose(TForm1& form);

private:
    SignalPipe pipe_;
};

}  // namespace zuva::app
