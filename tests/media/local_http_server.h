// A small HTTP server of the tests' own on 127.0.0.1, at a port the system
// picks, serving one body as a live stream serves it: "200 OK" with no
// Content-Length, the body, then the connection closed. A silent server
// sends the head and then nothing, as a stalled station does. Bounded: it
// serves at most a few connections, reads at most a few kilobytes of each
// request, and stops by itself after its lifetime, whether or not the test
// ends it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace zarel::test {

class local_http_server_t {
public:
    local_http_server_t(std::string body, std::string content_type, bool silent = false, int max_connections = 4,
                        std::chrono::seconds lifetime = std::chrono::seconds(30))
        : body_(std::move(body)), content_type_(std::move(content_type)), silent_(silent),
          max_connections_(max_connections), deadline_(std::chrono::steady_clock::now() + lifetime)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~local_http_server_t()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    local_http_server_t(const local_http_server_t&) = delete;
    local_http_server_t& operator=(const local_http_server_t&) = delete;

    bool running() const { return port_ != 0; }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int connections() const { return connections_; }

private:
    bool expired() const { return stopping_ || std::chrono::steady_clock::now() >= deadline_; }

    void serve()
    {
        while (!expired() && connections_ < max_connections_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++connections_;
            if (read_request(client))
                answer(client);
            close(client);
        }
    }

    // Up to the blank line that ends the headers, within 8 KiB and 2 s.
    bool read_request(int client)
    {
        std::string request;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        char chunk[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192 &&
               std::chrono::steady_clock::now() < until && !expired()) {
            pollfd waiting{client, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const ssize_t got = recv(client, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            request.append(chunk, size_t(got));
        }
        return request.rfind("GET ", 0) == 0;
    }

    void answer(int client)
    {
        const std::string head =
            "HTTP/1.0 200 OK\r\nContent-Type: " + content_type_ + "\r\nConnection: close\r\n\r\n";
        if (!send_all(client, head))
            return;
        while (silent_ && !expired())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        constexpr size_t piece = 4096;
        for (size_t at = 0; at < body_.size() && !expired(); at += piece)
            if (!send_all(client, body_.substr(at, piece)))
                return;
    }

    bool send_all(int client, const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            pollfd waiting{client, POLLOUT, 0};
            if (expired())
                return false;
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const ssize_t done = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (done <= 0)
                return false;
            sent += size_t(done);
        }
        return true;
    }

    std::string body_;
    std::string content_type_;
    bool silent_;
    int max_connections_;
    std::chrono::steady_clock::time_point deadline_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace zarel::test
