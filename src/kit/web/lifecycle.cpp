// Starting and ending the run in a page: the single-instance lock, the log and the random seed.
#include <string>

#include "web/web_backend.h"

namespace kit::web {
namespace {

std::string caption_sjis;
bool initialised = false;

}  // namespace

void Log(const char* message) {
  web_log(message);
  LogLine(std::uint32_t(ReadClock()), message);
}

}  // namespace kit::web

namespace kit {

// A page is always "windowed": the canvas sits in the browser's window.
void SetWindowedMode(bool /*windowed*/) {}

void SetWindowCaption(const char* sjis) { web::caption_sjis = sjis != nullptr ? sjis : ""; }

int Initialise() {
  // The lock is named after the caption, as the desktop's is: one game per browser profile.
  const std::string lock_name = "netaporon:" + Utf8(web::caption_sjis);
  const int started = web_initialise(lock_name.c_str());
  if (started != 0) {
    web_log(started == 1 ? "already open in another tab" : "no canvas to draw on");
    return -1;
  }
  OpenLog(std::uint32_t(ReadClock()));
  SetLogClock([] { return std::uint32_t(ReadClock()); });
  web::StartPacing();
  SeedRandom(std::uint32_t(ReadClock()));
  web::initialised = true;
  web::Log("initialised");
  return 0;
}

Window* MainWindow() {
  static char page_token;
  return web::initialised ? reinterpret_cast<Window*>(&page_token) : nullptr;
}

void ShutDown() {
  web_shut_down();
  ReleaseImages();
  web::Log("shut down");
  CloseLog();
  web::initialised = false;
}

}  // namespace kit
