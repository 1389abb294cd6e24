// The exceptions the product raises, all from the file streams. The window's error display
// shows Message.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// "Cannot create file %s": a file stream in create mode could not make its file.
class EFCreateError : public Exception {
  public:
    explicit EFCreateError(const std::string& fileName);
};

// "Stream write error": fewer bytes were written than given.
class EWriteError : public Exception {
  public:
    EWriteError();
};

} // namespace platform
