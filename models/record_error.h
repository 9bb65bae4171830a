#pragma once

#include <stdexcept>
#include <string>

// Failures of turning stored or received values into records. Each is raised for
// one row (or one probe reply); nothing is written back when one is thrown.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value is missing where one is required, or has another kind than the field's.
class TypeError : public RecordError {
public:
    using RecordError::RecordError;
};

// A required date-time holds text that is no ISO-8601 date.
class DateFormatError : public RecordError {
public:
    using RecordError::RecordError;
};

// An association that may not be absent points at nothing.
class AssociationError : public RecordError {
public:
    using RecordError::RecordError;
};
