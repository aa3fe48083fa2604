// The notification request that an installation or uninstallation sends to its maker: a GET of
// the settings' address through the system's internet API, on a worker thread, so that the
// installer never waits for it until it exits.
#pragma once

#ifdef _WIN32
#include "core/string.h"

namespace engine {

// The longest time that the notification's connection, request or answer may take (set as the
// internet API's time-outs), and the longest time that ExitInstaller waits for the worker: a
// server that takes the request and never answers must not keep the installer from ending
// (Wine's internet API, for one, ignores the receive time-out).
constexpr unsigned kNotificationTimeoutMs = 60000;

// Nothing for a blank address. Otherwise binds the internet API (once per process) and starts
// the notification worker with a copy of the address in which every "%version%" (case-
// insensitive) is the product version, HTML-encoded; returns at once. The worker sends nothing
// when the system reports no internet connection; its failures are silent. A second call while
// a worker exists starts nothing.
void SendNotification(const core::String& address);

// Waits until the notification worker has finished, for kNotificationTimeoutMs at most, and
// releases it; a worker still waiting then is left to the end of the process. Nothing when none
// was started. ExitInstaller calls it.
void FinishNotification();

}  // namespace engine
#endif
