#include "ResponseWatch.h"

#include "Database.h"
#include "FbApi.h"

namespace land::db {

namespace {

// The watch of the operation the thread is doing: calls deep in the layer reach it without
// every signature carrying it. Set and restored by the watch's own lifetime only.
thread_local ResponseWatch* currentWatch = nullptr;

std::chrono::steady_clock::rep now()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

} // namespace

ResponseWatch::ResponseWatch(const std::vector<Database*>& databases, std::chrono::milliseconds timeout)
    : timeout_(timeout), lastBeat_(now())
{
    for (Database* db : databases) {
        if (!db || !db->connected() || db->lost()) continue;
        Firebird::IAttachment* att = db->attachment();
        att->addRef(); // a detach on this thread must not free what the watch may still close
        attachments_.push_back(att);
    }
    outer_ = currentWatch;
    currentWatch = this;
    if (timeout_.count() > 0 && !attachments_.empty()) thread_ = std::thread([this] { watch(); });
}

ResponseWatch::~ResponseWatch()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable()) thread_.join();
    currentWatch = outer_;
    for (Firebird::IAttachment* att : attachments_) att->release();
}

void ResponseWatch::beat() noexcept
{
    for (ResponseWatch* w = currentWatch; w; w = w->outer_) w->touch();
}

void ResponseWatch::touch() noexcept
{
    lastBeat_.store(now());
}

void ResponseWatch::watch()
{
    const auto step = std::min<std::chrono::milliseconds>(timeout_ / 4 + std::chrono::milliseconds(1),
                                                          std::chrono::milliseconds(500));
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        stop_.wait_for(lock, step, [this] { return stopping_; });
        if (stopping_ || fired_) continue;
        const auto silent = std::chrono::steady_clock::duration(now() - lastBeat_.load());
        if (silent >= timeout_) {
            fired_ = true;
            closeAttachments();
        }
    }
}

void ResponseWatch::closeAttachments() noexcept
{
    // Closes the client's end of the connection: the call that waits returns with a network
    // error, and the server rolls back what the attachment held open.
    for (Firebird::IAttachment* att : attachments_) {
        try {
            fb::call([&](Firebird::ThrowStatusWrapper* st) { att->cancelOperation(st, fb_cancel_abort); });
        } catch (...) {
            // An attachment already gone has nothing left to close.
        }
    }
}

} // namespace land::db
