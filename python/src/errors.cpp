// The exception classes and the one way they are raised.
#include "errors.h"

#include <initializer_list>

namespace pomaro_python {

// Filled by DefineErrors at import; each field is the reference PyErr_NewExceptionWithDoc
// returned, the module holding another.
ErrorClasses Errors;
// Appended to by the message-box presenter in module.cpp and read by FailureOf.
std::string LibraryReport;

// Unlisted errors, None included, map to the base class Error.
PyObject* ClassFor(LoadError error) {
    switch (error) {
    case LoadError::NotFound:
        return Errors.notFound;
    case LoadError::PermissionDenied:
        return Errors.permissionDenied;
    // NotRegularFile shares CannotOpen's class, as NoMoreFrames shares Truncated's below.
    case LoadError::CannotOpen:
    case LoadError::NotRegularFile:
        return Errors.cannotOpen;
    case LoadError::UnknownType:
        return Errors.unknownType;
    case LoadError::Truncated:
    case LoadError::NoMoreFrames: // the file ends before a frame its header counts
        return Errors.truncated;
    case LoadError::Malformed:
        return Errors.malformed;
    case LoadError::Unsupported:
        return Errors.unsupported;
    case LoadError::OverLimit:
        return Errors.tooLarge;
    case LoadError::OutOfMemory:
        return Errors.outOfMemory;
    default:
        return Errors.base;
    }
}

py::str Text(const std::string& bytes) {
    // Decodes with the file-system encoding and its error handler, so undecodable bytes of a name
    // survive; a decoding failure becomes the pending Python error.
    PyObject* text =
        PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

void Raise(PyObject* cls, const std::string& where, const std::string& reason) {
    // An empty where gives the reason alone, as for TypeOfKind's message.
    const std::string message = where.empty() ? reason : where + ": " + reason;
    // The class is called with the full message as its one argument, so str() of the exception is
    // that message.
    py::object error = py::reinterpret_borrow<py::object>(cls)(Text(message));
    error.attr("reason") = Text(reason);
    // Setting the instance itself as the pending error makes pybind11 hand that exact object,
    // reason attribute included, to Python.
    PyErr_SetObject(cls, error.ptr());
    throw py::error_already_set();
}

void Warn(const std::string& text) {
    // Emitted with UserWarning as the category and stacklevel 2.
    py::module_::import("warnings").attr("warn")(Text(text), py::handle(PyExc_UserWarning), 2);
}

Failure FailureOf(LoadError error, const std::string& prefix) {
    // None has no text of its own, so it reads as Malformed; its class still comes from
    // ClassFor(None), the base Error.
    std::string reason =
        prefix + LoadErrorText(error == LoadError::None ? LoadError::Malformed : error);
    // Message-box text collected during the call is appended in parentheses, e.g. "reason
    // (report)".
    if (!LibraryReport.empty()) reason += " (" + LibraryReport + ")";
    return {ClassFor(error), reason};
}

namespace {

// Each class is named "pomaro.<name>" for its repr and added to the module under the bare name.
PyObject* NewError(py::module_& m, const char* name, PyObject* bases, const char* doc) {
    const std::string qualified = std::string("pomaro.") + name;
    // bases may be one class or a tuple of classes.
    PyObject* cls = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases, nullptr);
    if (!cls) throw py::error_already_set();
    m.add_object(name, py::reinterpret_borrow<py::object>(cls));
    return cls;
}

// PyTuple_SET_ITEM steals a reference, so each base is increfed before it goes in.
PyObject* Bases(std::initializer_list<PyObject*> bases) {
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(bases.size()));
    Py_ssize_t i = 0;
    for (PyObject* base : bases) {
        Py_INCREF(base);
        PyTuple_SET_ITEM(tuple, i++, base);
    }
    return tuple;
}

} // namespace

void DefineErrors(py::module_& m) {
    // Error comes first because every later class lists it among its bases.
    Errors.base = NewError(m, "Error", PyExc_Exception,
                           "Base of every refusal; str() says why, .reason is the library's text.");
    // Two bases let callers catch either pomaro.NotFound or the built-in FileNotFoundError.
    Errors.notFound =
        NewError(m, "NotFound", Bases({Errors.base, PyExc_FileNotFoundError}), "No such file.");
    Errors.permissionDenied =
        NewError(m, "PermissionDenied", Bases({Errors.base, PyExc_PermissionError}),
                 "The file may not be read.");
    Errors.cannotOpen =
        NewError(m, "CannotOpen", Bases({Errors.base, PyExc_OSError}),
                 "The file cannot be opened as a picture: not a regular file, or another reason.");
    Errors.unknownType = NewError(m, "UnknownType", Bases({Errors.base, PyExc_ValueError}),
                                  "The name's extension, or the kind given, is not one read here.");
    Errors.damaged = NewError(m, "Damaged", Bases({Errors.base, PyExc_ValueError}),
                              "The bytes cannot be a picture of their kind.");
    // Truncated and Malformed derive from Damaged, so catching Damaged, or ValueError, takes both.
    Errors.truncated = NewError(m, "Truncated", Errors.damaged,
                                "The file ends before what its header claims (a frame included).");
    Errors.malformed =
        NewError(m, "Malformed", Errors.damaged, "A field or chunk that cannot be right.");
    // Unsupported and TooLarge derive from Error alone.
    Errors.unsupported = NewError(m, "Unsupported", Errors.base,
                                  "A valid file of a kind this library does not read.");
    Errors.tooLarge =
        NewError(m, "TooLarge", Errors.base, "A picture over the library's pixel or memory limit.");
    Errors.outOfMemory = NewError(m, "OutOfMemory", Bases({Errors.base, PyExc_MemoryError}),
                                  "The memory for the picture could not be had.");
    Errors.cannotWrite = NewError(m, "CannotWrite", Bases({Errors.base, PyExc_OSError}),
                                  "The output cannot be written.");
}

} // namespace pomaro_python
