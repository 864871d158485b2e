#pragma once

// Internal to the data layer: access to the client library's interfaces and the translation
// of its exceptions into DbError. Nothing outside src/platform/db includes this.

#include "DbError.h"
#include "ResponseWatch.h"

#include <firebird/Interface.h>
#include <utility>

namespace land::db::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();

// An owned status object for one call sequence; disposed on scope exit.
class Status {
public:
    Status() : wrapper_(master()->getStatus()) {}
    ~Status() { wrapper_.dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* get() { return &wrapper_; }

private:
    Firebird::ThrowStatusWrapper wrapper_;
};

DbError toDbError(const Firebird::IStatus* status);

// Runs f(status) with the given status object (reusable: each API call clears it first) and
// turns a client-library exception into DbError.
template <typename F>
decltype(auto) call(Status& st, F&& f)
{
    // Each call that returns is a sign of life for the thread's response watch.
    struct Beat {
        Beat() { ResponseWatch::beat(); }
        ~Beat() { ResponseWatch::beat(); }
    } beat;
    try {
        return std::forward<F>(f)(st.get());
    } catch (const Firebird::FbException& e) {
        throw toDbError(e.getStatus());
    }
}

template <typename F>
decltype(auto) call(F&& f)
{
    Status st;
    return call(st, std::forward<F>(f));
}

} // namespace land::db::fb
