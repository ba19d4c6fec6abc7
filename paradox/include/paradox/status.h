#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace host {

// The outcome of anything that can fail: a code and a message that names the
// table or file and the reason. Converts to true only on success, so a
// failure is never mistaken for one.
class [[nodiscard]] Status {
 public:
  enum class Code {
    Ok,
    NotFound,      // no such table, file, field or form
    Damaged,       // the file is not what it claims to be
    KeyViolation,  // a keyed table already holds a row with this key
    TooLong,       // a value longer than its field
    Busy,          // another process held the tables past the busy timeout
    IoError,       // the file system refused (full disk, permissions)
    Invalid,       // a call the object's state does not allow
    Refused,       // e.g. a wrong password
    Unsupported,   // a format or type that cannot be handled (yet)
    Cancelled,     // the user stopped a long task; nothing of it was kept
    Pending,       // asked while another read of the same file runs: ask again later
  };

  Status() = default;
  static Status ok() { return {}; }
  static Status error(Code code, QString message) { return Status(code, std::move(message)); }

  explicit operator bool() const { return m_code == Code::Ok; }
  bool isOk() const { return m_code == Code::Ok; }
  Code code() const { return m_code; }
  const QString& message() const { return m_message; }

 private:
  Status(Code code, QString message) : m_code(code), m_message(std::move(message)) {}
  Code m_code = Code::Ok;
  QString m_message;
};

// A value or the Status that says why there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_value(std::move(value)) {}          // NOLINT: implicit by design
  Result(Status status) : m_status(std::move(status)) {}  // NOLINT: implicit by design

  explicit operator bool() const { return m_value.has_value(); }
  const Status& status() const { return m_status; }
  T& value() & { return *m_value; }
  const T& value() const& { return *m_value; }
  // By value, so a loop over a temporary's value() never reads freed memory.
  T value() && { return std::move(*m_value); }
  T* operator->() { return &*m_value; }
  const T* operator->() const { return &*m_value; }
  T& operator*() & { return *m_value; }
  const T& operator*() const& { return *m_value; }

 private:
  std::optional<T> m_value;
  Status m_status;
};

}  // namespace host
