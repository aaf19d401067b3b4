// The errors that the framework's operations raise. Each carries the message that the
// user sees (bytes in the ANSI code page) and the name of its class for the fatal box.
#pragma once

#include <exception>
#include <string>

namespace framework {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

#define TAGPAD_ERROR_CLASS(Name)                                          \
    class Name : public Exception {                                       \
    public:                                                               \
        using Exception::Exception;                                       \
        const char* ClassName() const noexcept override { return #Name; } \
    }

TAGPAD_ERROR_CLASS(EStringListError);  // a list index out of bounds, a list refusing a line
TAGPAD_ERROR_CLASS(EFOpenError);       // a file that can't be opened or read
TAGPAD_ERROR_CLASS(EFCreateError);     // a file that can't be created
TAGPAD_ERROR_CLASS(EWriteError);       // a write that stopped short
TAGPAD_ERROR_CLASS(EOutOfResources);   // a pane that can't take a text
TAGPAD_ERROR_CLASS(EOleError);         // the browser refusing to start or to navigate

#undef TAGPAD_ERROR_CLASS

}  // namespace framework
