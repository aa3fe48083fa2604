// The notification worker: one GET through the internet API, its answer left unread.
#include "engine/notification.h"

#include "core/fatal.h"
#include "core/fault_guard.h"
#include "engine/internet_api_win32.h"
#include "engine/notification_address.h"
#include "engine/worker_threads.h"
#include "payload/settings.h"

namespace engine {
namespace {

constexpr char kAcceptHeader[] = "Accept: */*\r\n\r\n";

// The internet handle that the notification opens with the application's name as agent and
// the system's proxy configuration; null without the internet API.
HINTERNET OpenSession() {
  static HINTERNET session = nullptr;
  static bool opened = false;
  if (!opened) {
    opened = true;
    const InternetApi& api = Internet();
    if (api.available) {
      session = api.InternetOpenA(core::ApplicationName(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                  nullptr, 0);
      if (session != nullptr) SetInternetTimeouts(session, kNotificationTimeoutMs);
    }
  }
  return session;
}

class NotificationWorker : public WorkerThread {
 public:
  NotificationWorker(const core::String& address, HINTERNET session)
      : address_(address), session_(session) {}

 protected:
  void Run() override {
    // A fault inside the internet API ends the request, not the installer.
    core::CallWithFaultGuard(&NotificationWorker::Send, this);
  }

 private:
  static void Send(void* self) {
    const NotificationWorker* worker = static_cast<const NotificationWorker*>(self);
    const InternetApi& api = Internet();
    if (!api.available || worker->session_ == nullptr) return;
    if (api.InternetGetConnectedState != nullptr) {
      DWORD state = 0;
      if (!api.InternetGetConnectedState(&state, 0)) return;
    }
    const DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RESYNCHRONIZE |
                        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI;
    HINTERNET request = api.InternetOpenUrlA(worker->session_, worker->address_.Text(),
                                             kAcceptHeader, sizeof(kAcceptHeader) - 1, flags, 0);
    if (request != nullptr) api.InternetCloseHandle(request);
  }

  const core::String address_;
  const HINTERNET session_;
};

NotificationWorker* worker = nullptr;

}  // namespace

void SendNotification(const core::String& address) {
  if (address.IsBlank() || worker != nullptr) return;
  HINTERNET session = OpenSession();
  core::String url = address;
  url.Trim();
  worker = new NotificationWorker(NotificationAddress(url, payload::Settings().DisplayVersion),
                                  session);
  if (!worker->Start(kPriorityNormal)) {
    delete worker;
    worker = nullptr;
  }
}

void FinishNotification() {
  if (worker == nullptr) return;
  // A worker that has not finished still uses its object: it stays until the process ends.
  if (worker->WaitFor(kNotificationTimeoutMs)) delete worker;
  worker = nullptr;
}

}  // namespace engine
