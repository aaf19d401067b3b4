// How the program and its preview program talk: one stream socket between the two, carrying
// messages, each a kind (one byte) and a payload of bytes. The program asks, one request at a
// time, and the preview program answers each; between answers it may tell of a page's load.
#pragma once

#include <string>
#include <string_view>

namespace framework {

namespace preview_message {
// Requests: the preview window's own calls, then its browser's.
constexpr char kVisible = 'V';  // answered "1" or "0"
constexpr char kShow = 'S';
constexpr char kBringToFront = 'F';
constexpr char kActivateWindow = 'W';
constexpr char kActivateBrowser = 'A';
constexpr char kNavigate = 'N';  // the address, in the ANSI code page
// From the preview program: the first message, once its window and browser are made.
constexpr char kReady = 'r';
constexpr char kDone = 'o';    // a request done, with its answer
constexpr char kError = 'e';   // a request failed: its error's class, a NUL, its message
constexpr char kLoaded = 'L';  // a page's load ended: "1" when it loaded
}  // namespace preview_message

struct PreviewMessage {
    char kind = 0;
    std::string payload;
};

class PreviewChannel {
public:
    // Takes `fd`, one end of a connected stream socket, and closes it when destroyed.
    explicit PreviewChannel(int fd);
    ~PreviewChannel();
    PreviewChannel(const PreviewChannel&) = delete;
    PreviewChannel& operator=(const PreviewChannel&) = delete;

    int Fd() const { return fd_; }

    // False when the other end is gone (or takes nothing for `timeoutMs`).
    bool Send(char kind, std::string_view payload = {}, int timeoutMs = 30000);

    enum class Received { message, gone, late };
    // The next message, waiting at most `timeoutMs` for it (0: only what has come already).
    Received Receive(PreviewMessage& message, int timeoutMs);

private:
    bool TakeBuffered(PreviewMessage& message);

    int fd_;
    std::string buffer_;
};

}  // namespace framework
