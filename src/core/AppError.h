#pragma once

#include <QString>
#include <exception>
#include <string>

// The error the system's own code throws. Its message is the exact text the
// user sees; platform failures are wrapped with the platform's own description.
struct AppError : std::exception {
  QString message;

  explicit AppError(QString text) : message(std::move(text)), utf8(message.toStdString()) {}
  const char* what() const noexcept override { return utf8.c_str(); }

 private:
  std::string utf8;
};

// The user called the action off (Escape in an area pick): no failure, so nothing
// is shown for it; the message is for logs and tools.
struct UserCancelled : AppError {
  using AppError::AppError;
};
