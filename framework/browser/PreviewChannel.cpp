/*
 * Carries messages over a non-blocking stream socket and cuts the byte stream back into messages.
 * A frame is a four-byte length, low byte first, then the kind byte and the payload. Send and
 * Receive try the socket first and poll only when it would block, each wait getting what is left
 * of the call's time. Bytes read beyond one message stay in the buffer for the next Receive.
 */
#include "PreviewChannel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace framework {

namespace {

using Clock = std::chrono::steady_clock;

// What is left of `timeoutMs` since `start`, never below 0.
int Remaining(Clock::time_point start, int timeoutMs) {
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Compared before the cast, so the narrowed value is below `timeoutMs` and fits an int.
    return spent >= timeoutMs ? 0 : timeoutMs - static_cast<int>(spent);
}

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd one{fd, events, 0};
    int ready;
    do
        ready = poll(&one, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // A hang-up or socket error counts as ready too; the caller's next send or read then finds it.
    return ready > 0;
}

}  // namespace

PreviewChannel::PreviewChannel(int fd) : fd_(fd) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

PreviewChannel::~PreviewChannel() {
    close(fd_);
}

bool PreviewChannel::Send(char kind, std::string_view payload, int timeoutMs) {
    // The length counts the kind byte: payload "1" gives 2, sent as 02 00 00 00.
    const auto length = static_cast<std::uint32_t>(payload.size() + 1);
    std::string frame;
    for (int shift = 0; shift < 32; shift += 8)
        frame += static_cast<char>((length >> shift) & 0xff);
    frame += kind;
    frame += payload;
    const Clock::time_point start = Clock::now();
    size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL: a closed other end is an answer here, not a signal that ends the program.
        const ssize_t n = send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd_, POLLOUT, Remaining(start, timeoutMs)))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool PreviewChannel::TakeBuffered(PreviewMessage& message) {
    if (buffer_.size() < 4)
        return false;
    std::uint32_t length = 0;
    // Through unsigned char, since a negative char would set the higher bits as well.
    for (int i = 0; i < 4; ++i)
        length |= std::uint32_t(static_cast<unsigned char>(buffer_[i])) << (8 * i);
    if (length == 0 || buffer_.size() - 4 < length)
        return false;
    message.kind = buffer_[4];
    message.payload.assign(buffer_, 5, length - 1);
    buffer_.erase(0, 4 + length);
    return true;
}

PreviewChannel::Received PreviewChannel::Receive(PreviewMessage& message, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        // Buffer first: one read may have brought several messages, and poll wouldn't report those
        // already taken from the socket.
        if (TakeBuffered(message))
            return Received::message;
        char chunk[65536];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            return Received::gone;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const int left = Remaining(start, timeoutMs);
            if (left == 0 || !WaitFor(fd_, POLLIN, left))
                return Received::late;
        } else {
            return Received::gone;
        }
    }
}

}  // namespace framework
