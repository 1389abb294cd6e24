// The module's exceptions: one class per kind of refusal, raised with the file's name and the
// library's reason, names that are not UTF-8 kept as the file system gives them.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "image/zimage.h"

namespace pomaro_python {

namespace py = pybind11;

struct ErrorClasses {
    PyObject* base = nullptr;
    PyObject* notFound = nullptr;
    PyObject* permissionDenied = nullptr;
    PyObject* cannotOpen = nullptr;
    PyObject* unknownType = nullptr;
    PyObject* damaged = nullptr;
    PyObject* truncated = nullptr;
    PyObject* malformed = nullptr;
    PyObject* unsupported = nullptr;
    PyObject* tooLarge = nullptr;
    PyObject* outOfMemory = nullptr;
    PyObject* cannotWrite = nullptr;
};
// Created at import.
extern ErrorClasses Errors;

// What the library reported through its message box during the current call; guarded by the
// decoding lock (picture.h).
extern std::string LibraryReport;

PyObject* ClassFor(LoadError error);

// Bytes from the file system or the library as text: undecodable bytes of a name are kept as
// os.fsdecode keeps them.
py::str Text(const std::string& bytes);

// Raises cls with "where: reason"; the exception's reason attribute holds the reason alone.
[[noreturn]] void Raise(PyObject* cls, const std::string& where, const std::string& reason);

// A UserWarning with the text.
void Warn(const std::string& text);

// The outcome of a call made without the GIL, raised once the GIL is back.
struct Failure {
    PyObject* cls = nullptr;
    std::string reason;
    explicit operator bool() const { return cls != nullptr; }
};

// The failure for error, the library's report added; prefix comes first.
Failure FailureOf(LoadError error, const std::string& prefix = {});

void DefineErrors(py::module_& m);

} // namespace pomaro_python
