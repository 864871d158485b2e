#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Firebird { class IAttachment; }

namespace land::db {

class Database;

// Bounds how long the calling thread may wait for the server. While it lives, every call of
// the data layer on this thread counts as a sign of life; when none comes for the timeout
// (a peer that vanished, a server that stopped answering), the client side of each watched
// attachment is closed, so the blocked call returns with a lost connection instead of
// waiting for ever. One per operation, on the thread that does it.
class ResponseWatch {
public:
    ResponseWatch(const std::vector<Database*>& databases, std::chrono::milliseconds timeout);
    ~ResponseWatch();
    ResponseWatch(const ResponseWatch&) = delete;
    ResponseWatch& operator=(const ResponseWatch&) = delete;

    // The watch closed the attachments: the server gave no answer in time.
    bool fired() const { return fired_.load(); }
    std::chrono::milliseconds timeout() const { return timeout_; }

    // Layer internals: a call of this thread begins or ends.
    static void beat() noexcept;

private:
    void watch();
    void closeAttachments() noexcept;
    void touch() noexcept;

    std::vector<Firebird::IAttachment*> attachments_; // each referenced while watched
    std::chrono::milliseconds timeout_;
    std::atomic<std::chrono::steady_clock::rep> lastBeat_;
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    ResponseWatch* outer_ = nullptr;
    std::thread thread_;
};

} // namespace land::db
