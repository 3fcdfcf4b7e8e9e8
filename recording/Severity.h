#pragma once

namespace zuva::recording {

// How urgent an event-log line is, as the systemd journal and syslog number it. The
// one who logs a line chooses its severity; the text of the line never decides it.
//   Error    what loses or endangers data now (port lost, a write failing, the
//            settings refused)
//   Warning  what an operator should look at (disk space low, broker away or
//            refusing, clock offset beyond its limit, lost seconds, ...)
//   Info     everything else
enum class Severity { Error = 3, Warning = 4, Info = 6 };

inline int syslogLevel(Severity severity) { return static_cast<int>(severity); }

}  // namespace zuva::recording
