#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tarvell::data {

// What went wrong, in terms the shell maps to its fixed messages.
enum class ErrorCode {
    CannotRead,   // the file to read or patch cannot be opened or read ("无法读取文件")
    CannotCreate, // the file to write cannot be created or written ("无法创建文件")
    BadFormat,    // the file is not a complete, valid measurement file
    DoesNotFit,   // a value is too long for its place in the file
    // The file no longer holds the recording the save was made for (another test was copied over
    // it); nothing was written, and the caller saves the record elsewhere.
    RecordingChanged,
};

// A failure with its reason; `detail` names the cause (the system's text or what is wrong).
struct Error {
    ErrorCode code = ErrorCode::CannotRead;
    std::string detail;
};

// A value or the reason it could not be produced.
template <class T> class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;

inline Status Ok() {
    return Done{};
}

} // namespace tarvell::data
