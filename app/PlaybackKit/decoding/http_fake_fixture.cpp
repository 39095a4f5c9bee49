/*
 * Plays a scripted HTTP server on the loopback interface and records what clients ask for. One
 * thread accepts connections and gives each its own thread, which reads a single request head,
 * records it, asks the handler for a reply and sends that with the pauses, cuts or stalls it
 * states. The mutex guards the request log, the open sockets and the list of connection threads.
 * The handler runs outside that lock, possibly on several threads at once.
 */
#include "app/PlaybackKit/decoding/http_fake_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace quillet::playback::testing {

namespace {

// A send may take only part of the data, so it loops. If the client has gone it gives up quietly,
// and MSG_NOSIGNAL keeps that from ending the process with SIGPIPE.
void send_all(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The heads built here leave out the closing blank line, which serve() adds together with
// "Connection: close".
FakeReply ranged_reply(const FakeRequest& request, const std::vector<std::uint8_t>& resource) {
    const std::size_t total = resource.size();
    if (!request.range) {
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total), resource, {}, false};
    }
    const std::string& range = *request.range;  // "bytes=first-[last]"
    const std::size_t dash = range.find('-');
    // For "bytes=100-199" the dash is at 9, so three characters from position 6 give 100.
    const std::size_t first = std::stoull(range.substr(6, dash - 6));
    // Used for an open end: with 1000 bytes, "bytes=900-" runs to 999, which is 100 bytes.
    std::size_t last = total - 1;
    if (dash + 1 < range.size())
        last = std::min<std::size_t>(std::stoull(range.substr(dash + 1)), total - 1);
    // Comes before the copy, so an empty resource, where total - 1 wraps around, is answered here.
    if (first >= total) {
        return {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                    std::to_string(total) + "\r\nContent-Length: 0",
                {},
                {},
                false};
    }
    // `last` is inclusive, hence the one added for the end iterator.
    std::vector<std::uint8_t> body(resource.begin() + static_cast<std::ptrdiff_t>(first),
                                   resource.begin() + static_cast<std::ptrdiff_t>(last + 1));
    // Braced initializers are evaluated in order, so the body's size is read before the body is
    // moved away.
    return {"HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nContent-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                "/" + std::to_string(total),
            std::move(body),
            {},
            false};
}

FakeHttpServer::FakeHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one, and getsockname reads it back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the listener is ready and the port is known.
    acceptor_ = std::thread([this] { accept_loop(); });
}

FakeHttpServer::~FakeHttpServer() {
    // Set before the listener is shut down, so the accept loop sees it when its blocked call
    // returns.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // Once the acceptor has ended, no further connection can be added to the lists walked below.
    acceptor_.join();
    {
        // Shutting the sockets down wakes threads blocked on them. The lock is released before the
        // joins, because each thread takes it to close its own socket.
        std::lock_guard lock(mutex_);
        for (const int fd : open_fds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& connection : connections_)
        connection.join();
    ::close(listener_);
}

std::string FakeHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<FakeRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeHttpServer::accept_loop() {
    while (!stopping_) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        // Held while the socket is listed and its thread started, so the thread cannot remove the
        // entry before it is there.
        std::lock_guard lock(mutex_);
        open_fds_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeHttpServer::serve(int fd) {
    std::string head;
    char buffer[4096];
    // Searches all that has arrived, since the blank line may be split between two reads.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // A connection that closes before a whole request head (one the network layer opened ahead
    // and gave up) is no request: it is neither recorded nor answered.
    if (head.find("\r\n\r\n") == std::string::npos) return close_connection(fd);
    FakeRequest request;
    const std::size_t space = head.find(' ');
    // "GET /a.flac HTTP/1.1" gives "/a.flac", the text between the first two spaces.
    request.target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    // Header names ignore case. Lowering keeps the length, so positions found here also hold in
    // the original text.
    const std::string low = lower(head);
    if (const std::size_t at = low.find("\r\nrange:"); at != std::string::npos) {
        // The searched text is 8 characters long, so this begins right after the colon.
        const std::size_t start = head.find_first_not_of(' ', at + 8);
        request.range = head.substr(start, head.find("\r\n", start) - start);
    }
    int index = 0;
    {
        // Numbering and recording under one lock give each request its own index, which matches
        // its place in requests().
        std::lock_guard lock(mutex_);
        index = static_cast<int>(requests_.size());
        requests_.push_back(request);
    }
    // Called without the lock, so a handler may itself call requests().
    const FakeReply reply = handler_(request, index);
    if (reply.no_answer) {
        ::shutdown(fd, SHUT_RDWR);
        return close_connection(fd);
    }
    const std::string full_head = reply.head + "\r\nConnection: close\r\n\r\n";
    send_all(fd, full_head.data(), full_head.size());
    // The head is sent unchanged even when the body is cut. A 1000-byte body cut after 300 with a
    // pause after 100 goes out as 100 bytes, a wait, then 200.
    const std::size_t count =
        std::min(reply.body.size(), reply.cut_after.value_or(reply.body.size()));
    const std::size_t first = std::min(count, reply.pause_after.value_or(count));
    send_all(fd, reply.body.data(), first);
    if (first < count) {
        std::this_thread::sleep_for(reply.pause_for);
        send_all(fd, reply.body.data() + first, count - first);
    }
    if (reply.close_after.count() > 0) std::this_thread::sleep_for(reply.close_after);
    if (reply.stall) {
        pollfd wait{fd, POLLIN, 0};
        while (!stopping_) {
            // Wakes every 50 ms to look at stopping_, so a stalled reply does not hold up the
            // destructor. Anything the client sends meanwhile is discarded.
            if (::poll(&wait, 1, 50) > 0) {
                if (::recv(fd, buffer, sizeof buffer, 0) <= 0) break;  // the client went away
            }
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    close_connection(fd);
}

void FakeHttpServer::close_connection(int fd) {
    // Unlisting and closing under one lock keeps the destructor from shutting down a descriptor
    // number that has since been reused.
    std::lock_guard lock(mutex_);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    ::close(fd);
}

}  // namespace quillet::playback::testing
